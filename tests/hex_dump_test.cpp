// Hex dumps: HexstringQZT end to end through the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/harness.h"
#include "tests/hex_of.h"
#include "tests/kernels/hex_dump_shared.h"

namespace {


// Wraps bytes as a {"hex": ...} argument, so the host builds the string from exactly these bytes,
// including ones that are not valid text in any encoding.
json Raw(const std::string& bytes) { return {{"hex", HexOf(bytes)}}; }

// Each shared dump case goes through the real plugin via Call, which also expects no leak, no
// fault and no host error; the result is compared as bytes, so line ends and fillers must match
// exactly.
TEST(HexDumpMethod, HexstringLaysOutTheBytes) {
  for (const auto& c : kDumpCases) {
    SCOPED_TRACE(c.name);
    const json out = Call("HexstringQZT", {Raw(c.input), c.hexlen, c.linelen, Raw(c.linestart), Raw(c.lineend),
                                           Raw(c.spacer), Raw(c.filler)});
    EXPECT_EQ(ResultHex(out), HexOf(c.want));
    EXPECT_TRUE(out["exception"].is_null());
  }
}

TEST(HexDumpMethod, NothingToLayOutGivesTheEmptyString) {
  struct Case {
    const char* name;
    json input;
    int64_t hexlen, linelen;
  };
  // Every case here has nothing to lay out: a nil or empty input, or a group or line length that
  // is zero or negative; each must give a nil result and no exception.
  const Case cases[] = {
      {"nil input", nullptr, 2, 4},
      {"empty input", {{"hex", ""}}, 2, 4},
      {"zero group", "ABC", 0, 4},
      {"zero line", "ABC", 2, 0},
      {"negative group", "ABC", -2, 4},
      {"negative line", "ABC", 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("HexstringQZT", {c.input, c.hexlen, c.linelen, "", "|", " ", "."});
    EXPECT_TRUE(out["result"].is_null()) << out.dump();
    EXPECT_TRUE(out["exception"].is_null());
  }
}

// Only the size decides: these raise before anything of that size exists.
TEST(HexDumpMethod, ADumpTooLongForAHostStringRaisesItsSize) {
  struct Case {
    const char* name;
    json input;
    int64_t hexlen, linelen;
    const char* bytes;
  };
  // The expected byte counts are the sizes the method computes before allocating; the last expects
  // the largest 64-bit value, the figure reported once the group-by-line product overflows.
  const Case cases[] = {
      {"the line end one byte past the limit", "A", INT64_C(2147483647), 1, "2147483648"},
      {"spacers past the limit", "A", 1, INT64_C(2147483648), "4294967296"},
      {"one group longer than any host string", "ABC", INT64_C(1) << 31, 1, "2147483649"},
      {"product overflows", "ABC", INT64_C(1) << 33, INT64_C(1) << 33, "9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("HexstringQZT", {c.input, c.hexlen, c.linelen, "", "|", " ", "."});
    EXPECT_TRUE(out["result"].is_null()) << out.dump();
    EXPECT_EQ(out["exception"]["class"], "OutOfMemoryException");
    EXPECT_EQ(out["exception"]["message"], std::string("Failed to allocate ") + c.bytes + " bytes of memory.");
  }
}

TEST(HexDumpMethod, NilTextsCountAsEmpty) {
  // Nil line start, line end, spacer and filler count as empty texts, so the result is the plain
  // hex text of the two input bytes, in the encoding the test expects.
  const json out = Call("HexstringQZT", {"AB", 2, 3, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(ResultText(out), "414200");
  EXPECT_EQ(out["result"]["enc"], 1536);
}

// Two argument sets, one with short groups and lines and every text set, one from raw bytes with
// an empty filler; each failed allocation must give the same answer or raise OutOfMemoryException.
TEST(HexDumpMethod, SurvivesAllocationFailures) {
  ExpectAllocationSweep("HexstringQZT", {"Hello", 4, 2, ">", ";", "-", "*"});
  ExpectAllocationSweep("HexstringQZT", {{{"hex", "00FF10"}}, 2, 16, "", "\n", " ", ""});
}

}  // namespace
