// Hex dumps: sizes, layout and filler cycling of the kernel, and HexstringQZT
// end to end through the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "encodings/hex_dump.h"
#include "tests/harness.h"

namespace {

struct DumpCase {
  const char* name;
  std::string input;
  int64_t hexlen, linelen;
  const char *linestart, *lineend, *spacer, *filler;
  std::string want;
};

const DumpCase kDumpCases[] = {
    {"pad with the default filler", "ABC", 2, 4, "", "|", " ", "", "41 42 43 00|"},
    {"two-character filler", "ABC", 2, 4, "", "|", " ", "..", "41 42 43 ..|"},
    {"filler cycles across groups", "Hello", 4, 2, ">", ";", "-", "*", ">4865-6C6C;>6F**-****;"},
    {"filler cycles from its start", "A", 2, 3, "", "", " ", "xyz", "41 xy zx"},
    {"last line filled exactly", "ABCD", 2, 2, "", "\n", "", "", "4142\n4344\n"},
    {"groups split a byte", "\x01\xAB", 1, 3, "[", "]", ",", "", "[0,1,A][B,0,0]"},
    {"one group per line", "AB", 2, 1, "", "\n", "X", "", "41\n42\n"},
    {"group wider than the input", "A", 8, 1, "<", ">", "", "-", "<41------>"},
    {"texts copied as they are", "A", 2, 2, "\xE9", "\r\n", "\t", "", "\xE9" "41\t00\r\n"},
};

TEST(HexDumpKernel, LaysOutLinesOfEqualLength) {
  for (const auto& c : kDumpCases) {
    SCOPED_TRACE(c.name);
    const HexDumpLayout layout{c.hexlen, c.linelen, c.linestart, c.lineend, c.spacer, c.filler};
    const int64_t length = HexDumpLength(c.input.size(), layout);
    ASSERT_EQ(length, static_cast<int64_t>(c.want.size()));
    std::string out(static_cast<size_t>(length), '\0');
    HexDump(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), layout,
            reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(out, c.want);
  }
}

TEST(HexDumpKernel, SizesWithoutALayoutGiveMinusOne) {
  struct Case {
    const char* name;
    size_t n;
    int64_t hexlen, linelen;
    const char* spacer;
  };
  const Case cases[] = {
      {"empty input", 0, 2, 4, " "},
      {"zero group", 3, 0, 4, " "},
      {"zero line", 3, 2, 0, " "},
      {"negative group", 3, -2, 4, " "},
      {"negative line", 3, 2, -4, " "},
      {"both negative", 3, -2, -4, " "},
      {"product overflows", 3, INT64_C(1) << 32, INT64_C(1) << 32, ""},
      {"spacers overflow", 3, 1, INT64_C(1) << 62, "  "},
      {"line length overflows", 3, INT64_MAX, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HexDumpLength(c.n, {c.hexlen, c.linelen, "<", ">", c.spacer, ""}), -1);
  }
  // Large but representable: one line of 2^40 digits.
  EXPECT_EQ(HexDumpLength(1, {INT64_C(1) << 40, 1, "", "", "", ""}), INT64_C(1) << 40);
}

std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) hex += {digits[b >> 4], digits[b & 15]};
  return hex;
}

json Raw(const std::string& bytes) { return {{"hex", HexOf(bytes)}}; }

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
  const Case cases[] = {
      {"nil input", nullptr, 2, 4},
      {"empty input", {{"hex", ""}}, 2, 4},
      {"zero group", "ABC", 0, 4},
      {"zero line", "ABC", 2, 0},
      {"negative group", "ABC", -2, 4},
      {"negative line", "ABC", 2, -1},
      {"product overflows", "ABC", INT64_C(1) << 33, INT64_C(1) << 33},
      {"longer than any host string", "ABC", INT64_C(1) << 31, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("HexstringQZT", {c.input, c.hexlen, c.linelen, "", "|", " ", "."});
    EXPECT_TRUE(out["result"].is_null()) << out.dump();
    EXPECT_TRUE(out["exception"].is_null());
  }
}

TEST(HexDumpMethod, NilTextsCountAsEmpty) {
  const json out = Call("HexstringQZT", {"AB", 2, 3, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(ResultText(out), "414200");
  EXPECT_EQ(out["result"]["enc"], 1536);
}

TEST(HexDumpMethod, SurvivesAllocationFailures) {
  ExpectAllocationSweep("HexstringQZT", {"Hello", 4, 2, ">", ";", "-", "*"});
  ExpectAllocationSweep("HexstringQZT", {{{"hex", "00FF10"}}, 2, 16, "", "\n", " ", ""});
}

}  // namespace
