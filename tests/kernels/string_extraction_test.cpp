// Printable-string extraction: the run scanner on its own.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bytes/string_extraction.h"
#include "tests/kernels/each_path.h"

using namespace qzt;

namespace {

using Strings = std::vector<std::string>;

std::vector<std::string> Runs(const std::string& data, int64_t minLength) {
  std::vector<std::string> runs;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  size_t pos = 0;
  TextRun run;
  while (NextTextRun(p, data.size(), minLength, &pos, &run)) {
    EXPECT_LE(run.offset + run.length, pos);
    runs.push_back(data.substr(run.offset, run.length));
  }
  EXPECT_EQ(pos, data.size());
  return runs;
}

TEST(StringsKernel, KeepsPrintableRunsByTheRules) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string data;
    int64_t minLength;
    Strings want;
  };
  const Case cases[] = {
      {"runs split by NUL and FF", "abc\0de\xFF" "fgh"s, 0, {"abc", "de", "fgh"}},
      {"MinLength is strict", "abc\0de\xFF" "fgh"s, 2, {"abc", "fgh"}},
      {"MinLength 3 drops runs of 3", "abc\0de\xFF" "fgh"s, 3, {}},
      {"negative MinLength counts as 0", "abc\0de"s, -5, {"abc", "de"}},
      {"only breaking bytes", "\x00\x01\x02"s, 0, {}},
      {"blank runs are dropped", "\0 \t\r\n \0"s, 0, {}},
      {"blanks kept inside a kept run", "\0  x  \0"s, 0, {"  x  "}},
      {"line breaks do not split", "line1\nline2"s, 0, {"line1\nline2"}},
      {"UTF-8 run counted in bytes", "Gr\xC3\xBC\xC3\x9F" "e", 6, {"Gr\xC3\xBC\xC3\x9F" "e"}},
      {"UTF-8 run of 7 bytes, MinLength 7", "Gr\xC3\xBC\xC3\x9F" "e", 7, {}},
      {"Latin-1 bytes break", "Gr\xFC\xDF" "e", 0, {"Gr", "e"}},
      {"encoded surrogate breaks", "ab\xED\xA0\x80" "cd", 0, {"ab", "cd"}},
      {"overlong form breaks", "ab\xC0\xAF" "cd", 0, {"ab", "cd"}},
      {"DEL and form feed break", "ab\x7F" "cd\x0C" "ef", 0, {"ab", "cd", "ef"}},
      {"4-byte sequence alone is a run", "\0\xF0\x9F\x98\x80\0"s, 0, {"\xF0\x9F\x98\x80"}},
      {"sequence cut off by the end", "abc\xE2\x82", 0, {"abc"}},
      {"run at the very end", "\x01xyz", 0, {"xyz"}},
      {"single visible byte", "!", 0, {"!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Runs(c.data, c.minLength), c.want);
  }
}

TEST(StringsKernel, RejectedRunsArePassedOverWhole) {
  // A long blank run followed by a short visible one: the blank run must not
  // be rescanned from each of its bytes, which would yield its tail as a run.
  const std::string data = std::string(50, ' ') + "\x01" + "ab" + "\x01" + std::string(10, ' ') + "xy";
  EXPECT_EQ(Runs(data, 0), (Strings{"ab", std::string(10, ' ') + "xy"}));
  // A rejected short run: no part of it comes back either.
  EXPECT_EQ(Runs("abcd\x01" "abcdefgh", 4), Strings{"abcdefgh"});
}

using Spans = std::vector<std::pair<size_t, size_t>>;

Spans PlainRuns(const std::vector<uint8_t>& data, int64_t minLength) {
  Spans runs;
  size_t pos = 0;
  TextRun run;
  while (NextTextRun(data.data(), data.size(), minLength, &pos, &run)) runs.emplace_back(run.offset, run.length);
  return runs;
}

Spans BlockRuns(const std::vector<uint8_t>& data, int64_t minLength, TextRunsRefillFn* path) {
  Spans runs;
  TextRuns scanner(data.data(), data.size(), minLength, path);
  TextRun run;
  while (scanner.Next(&run)) runs.emplace_back(run.offset, run.length);
  return runs;
}

// Pieces the random inputs are made of: printable and blank bytes, breaking
// bytes, well-formed sequences of every length, sequences just outside the
// bounds (overlong, surrogate, above U+10FFFF) and lone lead or
// continuation bytes, so that cut sequences land on every block edge.
const std::vector<std::string> kPieces = {
    "a", "Z", "~", " ", "\t", "\n", "\r", std::string(1, '\0'), "\x01", "\x0C", "\x7F", "\xC2\x80", "\xDF\xBF",
    "\xC1\xBF", "\xE0\xA0\x80", "\xE0\x9F\xBF", "\xED\x9F\xBF", "\xED\xA0\x80", "\xEF\xBF\xBF",
    "\xF0\x90\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
    "\xE2\x82", "\xF0\x9F\x98", "\x80", "\xBF", "\xFF", "\xC3",
};

TEST(StringsKernel, BlockScannerMatchesThePlainScannerOnEveryLength) {
  const auto paths = RunnablePaths(kTextRunsPaths);
  std::mt19937 rng(41);
  for (size_t n = 0; n <= 300; ++n)
    for (int round = 0; round < 60; ++round) {
      // Some inputs mostly text, some mostly pieces of sequences.
      const unsigned textShare = rng() % 4;
      std::vector<uint8_t> data;
      while (data.size() < n) {
        const std::string& piece = rng() % 4 < textShare ? kPieces[rng() % 4] : kPieces[rng() % kPieces.size()];
        data.insert(data.end(), piece.begin(), piece.end());
      }
      data.resize(n);
      const int64_t minLength = static_cast<int64_t>(rng() % 8) - 1;
      const Spans want = PlainRuns(data, minLength);
      for (const auto& path : paths)
        ASSERT_EQ(BlockRuns(data, minLength, path.run), want)
            << "n " << n << " round " << round << " path " << path.name;
    }
  // Long runs that cross many blocks, ending at the last byte or just before.
  for (size_t n : {size_t{64}, size_t{127}, size_t{128}, size_t{1000}}) {
    std::vector<uint8_t> data;
    while (data.size() < n) data.insert(data.end(), {'x', 0xC3, 0xA9, ' ', 0xF0, 0x9F, 0x98, 0x80});
    data.resize(n);
    for (const auto& path : paths) {
      EXPECT_EQ(BlockRuns(data, 0, path.run), PlainRuns(data, 0)) << n << " path " << path.name;
      data.back() = 0x01;
      EXPECT_EQ(BlockRuns(data, 0, path.run), PlainRuns(data, 0)) << n << " path " << path.name;
    }
  }
}
}  // namespace
