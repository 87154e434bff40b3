// String distances: the kernels against deliberately plain references (the
// full edit-distance matrix, the textbook Jaro-Winkler walk).

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bytes/distances.h"
#include "tests/kernels/distance_shared.h"
#include "tests/kernels/each_path.h"

using namespace qzt;

namespace {

// The window search, and the same with the index that long strings use.
double KernelJaroWinkler(const std::u32string& a, const std::u32string& b, bool indexed = false) {
  std::vector<uint8_t> matchedA(a.size()), matchedB(b.size());
  std::vector<uint64_t> index(JaroWinklerIndexBytes(b.size()) / sizeof(uint64_t) + 1, ~0ULL);
  return JaroWinklerDistance(a, b, matchedA.data(), matchedB.data(), indexed ? index.data() : nullptr);
}

double KernelEditDistance(const std::u32string& a, const std::u32string& b) {
  // Garbage in the working memory must not matter.
  std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / sizeof(uint64_t), 0xA5A5A5A5A5A5A5A5ULL);
  return NormalisedEditDistance(a.size(), b.size(), EditDistance(a, b, work.data()));
}

// Both edit-distance kernels, checked against the full matrix in both orders.
void ExpectEditDistancesMatchFullMatrix(const std::u32string& a, const std::u32string& b) {
  const uint64_t expected = FullMatrixDistance(a, b);
  std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / sizeof(uint64_t), ~0ULL);
  std::vector<uint64_t> rows(EditDistanceRowsCells(a.size(), b.size()), ~0ULL);
  EXPECT_EQ(EditDistance(a, b, work.data()), expected);
  EXPECT_EQ(EditDistance(b, a, work.data()), expected);
  EXPECT_EQ(EditDistanceRows(a, b, rows.data()), expected);
  EXPECT_EQ(EditDistanceRows(b, a, rows.data()), expected);
}

struct DistanceCase {
  std::u32string a, b;
  double jaroWinkler;  // exact: the arithmetic is part of the contract
  double edit;
};

TEST(DistanceKernel, KnownPairs) {
  const DistanceCase cases[] = {
      {U"MARTHA", U"MARHTA", 0.03888888888888886, 1.0 / 6},
      {U"DWAYNE", U"DUANE", 0.15999999999999992, 0.4},
      {U"DIXON", U"DICKSONX", 0.18666666666666676, 0.8},
      {U"CRATE", U"TRACE", 0.2666666666666666, 0.4},  // first letters differ: no boost
      {U"abc", U"abc", 0.0, 0.0},
      {U"abc", U"xyz", 1.0, 1.0},
      {U"ab", U"ba", 1.0, 0.5},                              // window 0: no matches; one swap
      {U"abcdef", U"abcefd", 0.03888888888888886, 2.0 / 6},  // three mismatches count as one
      {U"abcdefgh", U"abcdefhg", 0.025000000000000022, 1.0 / 8},  // the prefix counts at most 4
      {U"abcd", U"axyz", 0.5, 0.75},                         // similarity 0.5: no boost
      {U"kitten", U"sitting", 0.25396825396825395, 0.5},
      {U"ca", U"abc", 1.0, 1.5},  // a swapped pair is not edited again
      {U"a", U"abcdef", 0.2499999999999999, 5.0},
      {U"a\u00E9\U0001F600b", U"a\u00E9\U0001F600c", 0.11666666666666659, 1.0 / 4},
      {U"", U"", 0.0, 0.0},  // equal
      {U"", U"a", 1.0, 1.0},
      {U"a", U"", 1.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.a) + " / " + Utf8(c.b));
    EXPECT_EQ(KernelJaroWinkler(c.a, c.b), c.jaroWinkler);
    EXPECT_EQ(KernelJaroWinkler(c.a, c.b, true), c.jaroWinkler);
    EXPECT_DOUBLE_EQ(KernelEditDistance(c.a, c.b), c.edit);
    EXPECT_EQ(KernelEditDistance(c.a, c.b), PlainEditDistance(c.a, c.b));
  }
}

// A random text from a few code points, or a copy of another with a few
// neighbours swapped, so that swaps, matches and repeats are common.
std::u32string RandomRelated(std::mt19937& rng, const std::u32string& other, size_t maxLength) {
  if (rng() % 3 != 0 || other.size() < 2) return RandomText(rng, maxLength, false);
  std::u32string s = other;
  for (int k = 0; k < 3; ++k) {
    const size_t p = rng() % (s.size() - 1);
    std::swap(s[p], s[p + 1]);
  }
  return s;
}

TEST(DistanceKernel, AgreeWithPlainReferencesOnRandomCodePoints) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    // Short strings, then strings across one, two and more 64-code-point blocks.
    const size_t maxLength = round < 2000 ? 12 : round < 2900 ? 150 : 400;
    const std::u32string a = RandomText(rng, maxLength, false);
    const std::u32string b = RandomRelated(rng, a, maxLength);
    SCOPED_TRACE(Utf8(a) + " / " + Utf8(b));
    ExpectEditDistancesMatchFullMatrix(a, b);
    ASSERT_EQ(KernelJaroWinkler(a, b), PlainJaroWinklerDistance(a, b));
    ASSERT_EQ(KernelJaroWinkler(a, b, true), PlainJaroWinklerDistance(a, b));
    if (HasFailure()) break;
  }
}

TEST(DistanceKernel, EditDistanceMemoryFollowsTheShorterString) {
  EXPECT_EQ(EditDistanceWorkBytes(5, 1000000), EditDistanceWorkBytes(5, 5));
  EXPECT_EQ(EditDistanceWorkBytes(1000000, 5), EditDistanceWorkBytes(5, 5));
  EXPECT_LT(EditDistanceWorkBytes(10000, 10000), 400u * 1024);
  EXPECT_EQ(EditDistanceRowsCells(5, 1000000), 18u);
  // Long against short, with the only match far from the start; and block
  // edges of the shorter string.
  std::u32string longer(3000, U'x'), shorter = U"axb";
  longer[1500] = U'a';
  ExpectEditDistancesMatchFullMatrix(longer, shorter);
  for (size_t n : {63, 64, 65, 127, 128, 129}) {
    SCOPED_TRACE(n);
    std::u32string s(n, U'a'), t(n, U'a');
    s[n - 1] = U'b';
    t[n - 2] = U'b';  // one swap at the very last row
    ExpectEditDistancesMatchFullMatrix(s, t);
    ExpectEditDistancesMatchFullMatrix(s, std::u32string(n + 7, U'b'));
  }
}

// Every string over {a, b, c} up to five code points against every other:
// common prefixes and suffixes, swaps next to them and repeats all occur.
TEST(DistanceKernel, EditDistanceOnAllShortStringsOverThreeLetters) {
  std::vector<std::u32string> all = {U""};
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].size() < 5)
      for (char32_t c : {U'a', U'b', U'c'}) all.push_back(all[k] + c);
  std::vector<uint64_t> work(EditDistanceWorkBytes(5, 5) / sizeof(uint64_t));
  for (const auto& a : all)
    for (const auto& b : all) {
      const uint64_t expected = FullMatrixDistance(a, b);
      ASSERT_EQ(EditDistance(a, b, work.data()), expected) << Utf8(a) << " / " << Utf8(b);
    }
}

// A random string over the first `letters` of an alphabet that mixes ASCII,
// Latin-1, CJK and a code point outside the Basic Multilingual Plane; large
// alphabets give each block many distinct code points.
std::u32string RandomOver(std::mt19937& rng, size_t length, size_t letters) {
  std::u32string s(length, U' ');
  for (auto& c : s) {
    const size_t k = rng() % letters;
    c = k == 0 ? 0x1F600 : k == 1 ? 0xE9 : k < 40 ? char32_t(U'a' + k) : char32_t(0x4E00 + k);
  }
  return s;
}

// b from a: a few substitutions, insertions, deletions and neighbour swaps,
// so the distance is small and prefixes and suffixes are often shared.
std::u32string Edited(std::mt19937& rng, std::u32string s, size_t letters, size_t edits) {
  for (size_t e = 0; e < edits; ++e) {
    const size_t p = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 4) {
      case 0: if (!s.empty()) s[p] = RandomOver(rng, 1, letters)[0]; break;
      case 1: s.insert(p, RandomOver(rng, 1, letters)); break;
      case 2: if (!s.empty()) s.erase(p, 1); break;
      default: if (p + 1 < s.size()) std::swap(s[p], s[p + 1]);
    }
  }
  return s;
}

// Every path this processor has, on every length up to 300 (blocks of 64
// rows and the eight-column bands of the vector path), against the rows.
TEST(DistanceKernel, EditDistancePathsAgreeWithTheRowsOnEveryLength) {
  std::mt19937 rng(8);
  for (const auto& path : RunnablePaths(kEditDistancePaths)) {
    for (size_t n = 0; n <= 300; ++n) {
      for (size_t letters : {2, 5, 60, 400}) {
        const std::u32string a = RandomOver(rng, n, letters);
        const std::u32string b = rng() % 2 ? Edited(rng, a, letters, 1 + rng() % 12)
                                           : RandomOver(rng, rng() % (n + 20), letters);
        std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / sizeof(uint64_t), 0x5A5A5A5A5A5A5A5AULL);
        std::vector<uint64_t> rows(EditDistanceRowsCells(a.size(), b.size()));
        const uint64_t expected = EditDistanceRows(a, b, rows.data());
        ASSERT_EQ(path.run(a, b, work.data()), expected)
            << "path " << path.name << ", " << letters << " letters: " << Utf8(a) << " / " << Utf8(b);
        ASSERT_EQ(path.run(b, a, work.data()), expected);
      }
    }
  }
}

// The vector path takes eight columns at a time only where the band is five
// blocks wide or more, and a column at a time elsewhere, so one call can
// switch between the two. Whole columns of four and five blocks; 2,000 code
// points a few edits apart, whose first band (a block or two wide) is exact;
// and the same with 150 to 250 code points inserted, whose first band is
// widened by the difference in length to four to six blocks and is exact too.
TEST(DistanceKernel, EditDistancePathsAgreeWhereTheBandWidthDecidesTheLoop) {
  std::mt19937 rng(5);
  for (const auto& path : RunnablePaths(kEditDistancePaths)) {
    auto expectAsTheRows = [&](const std::u32string& a, const std::u32string& b) {
      std::vector<uint64_t> rows(EditDistanceRowsCells(a.size(), b.size()));
      std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / sizeof(uint64_t), 0x5A5A5A5A5A5A5A5AULL);
      const uint64_t expected = EditDistanceRows(a, b, rows.data());
      EXPECT_EQ(path.run(a, b, work.data()), expected) << "path " << path.name << ": " << a.size() << " / " << b.size();
      EXPECT_EQ(path.run(b, a, work.data()), expected) << "path " << path.name << ": " << b.size() << " / " << a.size();
    };
    for (size_t n : {255, 256, 257, 319, 320, 321})
      for (size_t letters : {3, 400}) expectAsTheRows(RandomOver(rng, n, letters), RandomOver(rng, n + 9, letters));
    for (size_t letters : {4, 60, 400})
      for (size_t inserted : {0, 150, 200, 250}) {
        const std::u32string a = RandomOver(rng, 2000, letters);
        std::u32string b = Edited(rng, a, letters, 10);
        for (size_t k = 0; k < inserted; ++k) b.insert(rng() % (b.size() + 1), RandomOver(rng, 1, letters));
        expectAsTheRows(a, b);
      }
    if (HasFailure()) break;
  }
}

TEST(DistanceKernel, EditDistancePathsAgreeOnTenThousandCodePoints) {
  std::mt19937 rng(10000);
  for (size_t letters : {4, 60, 5000}) {
    const std::u32string a = RandomOver(rng, 10000, letters);
    for (const std::u32string& b : {Edited(rng, a, letters, 700), RandomOver(rng, 9000 + rng() % 2000, letters)}) {
      std::vector<uint64_t> rows(EditDistanceRowsCells(a.size(), b.size()));
      const uint64_t expected = EditDistanceRows(a, b, rows.data());
      for (const auto& path : RunnablePaths(kEditDistancePaths)) {
        std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / sizeof(uint64_t));
        EXPECT_EQ(path.run(a, b, work.data()), expected) << "path " << path.name << ", " << letters;
      }
    }
  }
}
}  // namespace
