// Hex dumps: sizes, layout and filler cycling of the kernel.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "encodings/hex_dump.h"
#include "tests/kernels/hex_dump_shared.h"

using namespace qzt;

namespace {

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
}  // namespace
