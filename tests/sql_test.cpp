// SQL helpers: MySQL unescaping and boolean rewriting, as kernels and end to
// end through the host.
#include <gtest/gtest.h>

#include <string>

#include "encodings/sql.h"
#include "tests/harness.h"

using namespace qzt;

namespace {

std::string RunKernel(size_t (*kernel)(const uint8_t*, size_t, uint8_t*), const std::string& in) {
  // One spare byte past the room the kernel is given: it must stay untouched.
  std::string out(in.size() + 1, '\x5A');
  const size_t n = kernel(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                          reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_LE(n, in.size());
  EXPECT_EQ(out.back(), '\x5A');
  return out.substr(0, n);
}

struct TextCase {
  const char* name;
  std::string in;
  std::string want;
};

TEST(SqlKernel, UnescapesPairs) {
  using namespace std::string_literals;
  const TextCase cases[] = {
      {"quote", "it\\'s", "it's"},
      {"double quote, percent, underscore", "\\\"\\%\\_", "\"%_"},
      {"line feed, CR, tab, backspace", "a\\nb\\rc\\td\\be", "a\nb\rc\td\be"},
      {"two backslashes become one", "a\\\\b", "a\\b"},
      {"NUL inside the result", "a\\0b", "a\0b"s},
      {"Z is an escape, z is not", "\\Z\\z", "\x1A\\z"},
      {"unknown escape kept whole", "\\x\\N", "\\x\\N"},
      {"high byte after backslash kept", "\\\xE9", "\\\xE9"},
      {"escaped backslash before quote", "\\\\'", "\\'"},
      {"lone backslash at the end", "ab\\", "ab\\"},
      {"only a backslash", "\\", "\\"},
      {"pair consumes the escaped backslash", "\\\\\\", "\\\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunKernel(MySqlUnescape, c.in), c.want);
  }
}

const TextCase kBooleanCases[] = {
    {"both keywords, mixed case", "SELECT * FROM t WHERE a = true AND b = FALSE ORDER BY c",
     "SELECT * FROM t WHERE a = 1 AND b = 0 ORDER BY c"},
    {"= is a word byte", "WHERE a=true AND b", "WHERE a=true AND b"},
    {"parentheses and comma", "(true, false) ", "(1, 0) "},
    {"false before ) at the end", "x IN (false)", "x IN (0)"},
    {"true before ) at the end", "x = true)", "x = 1)"},
    {"true before ; at the end", "x = TrUe;", "x = 1;"},
    {"false at the very end", "WHERE a = false", "WHERE a = 0"},
    {"true at the very end", "WHERE a = true", "WHERE a = 1"},
    {"the whole text", "true", "1"},
    {"inside single quotes", "a = 'true' AND b", "a = 'true' AND b"},
    {"inside double quotes", "a = \"x false\" AND b", "a = \"x false\" AND b"},
    {"double quote inside single quotes", "'\"' true", "'\"' 1"},
    {"unbalanced quote leaves the rest", "a = 'x true", "a = 'x true"},
    {"longer words", "trueish true_x falsey", "trueish true_x falsey"},
    {"keyword inside a word", "untrue xfalse", "untrue xfalse"},
    {"high bytes separate", "\xC3\xA9true\xC3\xA9", "\xC3\xA9" "1\xC3\xA9"},
    {"tab and line break separate", "\ttrue\nfalse\r", "\t1\n0\r"},
    {"quote glued to a keyword", "true'x'", "true'x'"},
    {"too short to be a keyword", "tru fals", "tru fals"},
};

TEST(SqlKernel, RewritesBooleansOutsideQuotes) {
  for (const auto& c : kBooleanCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunKernel(SqlReplaceBoolean, c.in), c.want);
  }
}

TEST(SqlKernel, NulNeitherCutsNorJoins) {
  using namespace std::string_literals;
  // NUL separates words like any control byte and is kept in the output, so
  // the WHERE clause after it survives.
  EXPECT_EQ(RunKernel(SqlReplaceBoolean, "a = true\0 WHERE b = false"s), "a = 1\0 WHERE b = 0"s);
}

TEST(SqlMethod, DecodingFromMySQLGivesRawBytes) {
  struct Case {
    const char* name;
    json arg;
    const char* hex;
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
  ExpectAllocationSweep("SQLReplaceBooleanQZT", {"caf\xC3\xA9 = true"});
}

}  // namespace
