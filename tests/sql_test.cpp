// SQL helpers: MySQL unescaping and boolean rewriting end to end through the
// host.

#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"
#include "tests/kernels/sql_shared.h"

namespace {

// Each case calls DecodingFromMySQLQZT with one argument and compares the result bytes as hex. In
// the third case, 5C E9 5C 6E becomes 5C E9 0A: the backslash before the high byte E9 stays, and
// \n becomes 0A.
TEST(SqlMethod, DecodingFromMySQLGivesRawBytes) {
  struct Case {
    const char* name;
    json arg;
    const char* hex;
    // The expected encoding code of the result, checked only when hex is not empty.
    int enc;
  };
  const Case cases[] = {
      {"escaped quote, all ASCII", "it\\'s", "69742773", 1536},
      {"NUL in the result", "a\\0b", "610062", 1536},
      {"high byte stays raw", {{"hex", "5CE95C6E"}, {"enc", "utf8"}}, "5CE90A", 65535},
      {"lone backslash at the end", "ab\\", "61625C", 1536},
      {"nil", nullptr, "", 0},
      {"empty", {{"hex", ""}}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("DecodingFromMySQLQZT", json::array({c.arg}));
    EXPECT_EQ(ResultHex(out), c.hex);
    // The nil and empty cases expect an empty result, which has no encoding to compare.
    if (*c.hex) {
      EXPECT_EQ(out["result"]["enc"], c.enc);
    }
    EXPECT_TRUE(out["exception"].is_null());
  }
}

TEST(SqlMethod, SQLReplaceBooleanWorksOnTheUtf8Form) {
  for (const auto& c : kBooleanCases) {
    SCOPED_TRACE(c.name);
    const json out = Call("SQLReplaceBooleanQZT", json::array({c.in}));
    // Every shared case must come back tagged with the same encoding code, whatever its input.
    EXPECT_EQ(ResultText(out), c.want);
    EXPECT_EQ(out["result"]["enc"], 134217984);
  }
  struct Case {
    const char* name;
    json arg;
    const char* hex;
  };
  const Case cases[] = {
      // A Latin-1 string is read in its UTF-8 form: E9 becomes C3 A9.
      {"Latin-1 text", {{"hex", "E974727565"}, {"enc", "latin1"}}, "C3A931"},
      {"UTF-16 text", {{"text", "x=1 OR true"}, {"enc", "utf16"}}, "783D31204F522031"},
      {"NUL is kept", {{"hex", "7472756500207472756520"}, {"enc", "utf8"}}, "3100203120"},
      {"nil", nullptr, ""},
      {"empty", {{"hex", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("SQLReplaceBooleanQZT", json::array({c.arg}));
    EXPECT_EQ(ResultHex(out), c.hex);
    EXPECT_TRUE(out["exception"].is_null());
  }
}

TEST(SqlMethod, SurvivesAllocationFailures) {
  ExpectAllocationSweep("DecodingFromMySQLQZT", {"it\\'s \\n ok"});
  ExpectAllocationSweep("SQLReplaceBooleanQZT", {"a = true AND b = false"});
  // A multibyte UTF-8 character puts non-ASCII text under the allocation sweep as well.
  ExpectAllocationSweep("SQLReplaceBooleanQZT", {"caf\xC3\xA9 = true"});
}

}  // namespace
