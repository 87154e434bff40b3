// Hex dumps: sizes, layout and filler cycling of the kernel, and HexstringQZT
// end to end through the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "encodings/hex_dump.h"
#include "tests/harness.h"

using namespace qzt;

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
    {"odd group between digits and filler", "\xAB\xCD", 3, 2, "", "", " ", "xy", "ABC Dxy"},
    {"filler keeps its phase across groups", "A", 5, 2, "", "", "|", "123", "41123|12312"},
    {"long run of a two-character filler", "\x12\x34\x56", 11, 1, "", "", "", "ab", "123456ababa"},
    {"filler longer than the pad", "A", 3, 1, "", "", "", "xyz", "41x"},
};

// The layout written the plain way: the whole digit string with its pad, then
// cut into groups and lines.
std::string ReferenceDump(const std::string& in, const HexDumpLayout& l) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  for (unsigned char b : in) digits += {kDigits[b >> 4], kDigits[b & 15]};
  const std::string filler = l.filler.empty() ? "0" : std::string(l.filler);
  const size_t perLine = static_cast<size_t>(l.hexlen * l.linelen);
  for (size_t k = 0; digits.size() % perLine; ++k) digits += filler[k % filler.size()];
  std::string out;
  for (size_t p = 0; p < digits.size();) {
    out += l.linestart;
    for (int64_t g = 0; g < l.linelen; ++g, p += static_cast<size_t>(l.hexlen)) {
      if (g) out += l.spacer;
      out += digits.substr(p, static_cast<size_t>(l.hexlen));
    }
    out += l.lineend;
  }
  return out;
}

// Every group size and line length up to a few dozen digits, across inputs
// long enough for the fast digit paths, against the plain layout.
TEST(HexDumpKernel, MatchesThePlainLayout) {
  std::string input;
  for (int k = 0; k < 70; ++k) input += static_cast<char>(k * 37 + 11);
  for (size_t n : {size_t{1}, size_t{17}, size_t{70}})
    for (int64_t hexlen = 1; hexlen <= 40; hexlen += 3)
      for (int64_t linelen : {1, 2, 5})
        for (const char* filler : {"", "-", "abcde"})
          for (const char* spacer : {" ", ""}) {  // without a spacer a line's digits are one run
            const std::string in = input.substr(0, n);
            const HexDumpLayout layout{hexlen, linelen, "<", ">", spacer, filler};
            SCOPED_TRACE(testing::Message() << n << " bytes, " << hexlen << " x " << linelen << ", '" << spacer
                                            << "', " << filler);
            const std::string want = ReferenceDump(in, layout);
            ASSERT_EQ(HexDumpLength(n, layout), static_cast<int64_t>(want.size()));
            std::string out(want.size(), '\0');
            HexDump(reinterpret_cast<const uint8_t*>(in.data()), n, layout, reinterpret_cast<uint8_t*>(out.data()));
            EXPECT_EQ(out, want);
          }
}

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

TEST(HexDumpKernel, SizesWithoutALayoutGiveMinusOneAndOverflowsSaturate) {
  struct Case {
    const char* name;
    size_t n;
    int64_t hexlen, linelen;
    const char* spacer;
    int64_t want;
  };
  const Case cases[] = {
      {"empty input", 0, 2, 4, " ", -1},
      {"zero group", 3, 0, 4, " ", -1},
      {"zero line", 3, 2, 0, " ", -1},
      {"negative group", 3, -2, 4, " ", -1},
      {"negative line", 3, 2, -4, " ", -1},
      {"both negative", 3, -2, -4, " ", -1},
      {"product overflows", 3, INT64_C(1) << 32, INT64_C(1) << 32, "", INT64_MAX},
      {"spacers overflow", 3, 1, INT64_C(1) << 62, "  ", INT64_MAX},
      {"line length overflows", 3, INT64_MAX, 1, "", INT64_MAX},
      {"lines times their length overflow", SIZE_MAX / 4, 1, 1, "", INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HexDumpLength(c.n, {c.hexlen, c.linelen, "<", ">", c.spacer, ""}), c.want);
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
  const json out = Call("HexstringQZT", {"AB", 2, 3, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(ResultText(out), "414200");
  EXPECT_EQ(out["result"]["enc"], 1536);
}

TEST(HexDumpMethod, SurvivesAllocationFailures) {
  ExpectAllocationSweep("HexstringQZT", {"Hello", 4, 2, ">", ";", "-", "*"});
  ExpectAllocationSweep("HexstringQZT", {{{"hex", "00FF10"}}, 2, 16, "", "\n", " ", ""});
}

}  // namespace
