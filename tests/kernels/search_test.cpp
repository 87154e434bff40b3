// Byte search and counting: every instruction-set path against the plain
// definitions on random input and at block edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bytes/search.h"
#include "tests/kernels/each_path.h"

using namespace qzt;

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Bounds that sit on the edges of both byte readings, and far outside them.
int64_t RandomBound(std::mt19937& rng) {
  static const int64_t edges[] = {kMin, -1000, -129, -128, -127, -1, 0, 1, 31, 32, 126, 127, 128, 129, 254, 255, 256, kMax};
  if (rng() % 2) return edges[rng() % std::size(edges)];
  return static_cast<int64_t>(rng() % 601) - 300;
}

// A random set of bytes and ranges, and the byte reading the ranges use.
struct RandomSet {
  std::vector<uint8_t> find;
  std::vector<ByteRange> ranges;
  ByteValue value;
};

RandomSet DrawSet(std::mt19937& rng, uint8_t base, unsigned alphabet) {
  RandomSet set;
  set.find.resize(rng() % 10);
  for (auto& b : set.find) b = static_cast<uint8_t>(base + rng() % (alphabet + 8));
  set.ranges.resize(rng() % 4);
  for (auto& r : set.ranges) r = {RandomBound(rng), RandomBound(rng)};
  set.value = rng() % 2 ? ByteValue::kSigned : ByteValue::kUnsigned;
  return set;
}

TEST(SearchKernel, FindFirstByteMatchesPlainDefinitionOnEveryPath) {
  std::mt19937 rng(17);
  for (int round = 0; round < 20000; ++round) {
    // Targets draw from a narrow alphabet so that matches land anywhere.
    const size_t n = rng() % 301;
    const unsigned alphabet = 1 + rng() % 255;
    const uint8_t base = static_cast<uint8_t>(rng());
    std::vector<uint8_t> target(n);
    for (auto& b : target) b = static_cast<uint8_t>(base + rng() % alphabet);
    const RandomSet set = DrawSet(rng, base, alphabet);
    const int64_t want = FindFirstBytePlain(target, set.find, set.ranges, set.value);
    ForEachPath(kFindFirstBytePaths, [&](const auto& path) {
      ASSERT_EQ(path.run(target, set.find, set.ranges, set.value), want) << "round " << round;
    });
  }
}

TEST(SearchKernel, FindFirstByteFindsOneMemberAtEveryPositionOfEveryLength) {
  // Targets of non-members with one member planted: block edges, tails and
  // the last byte, for sets of one byte, a few bytes, ranges read both ways.
  std::mt19937 rng(29);
  const std::vector<uint8_t> fillers = {'a', 'b', 'c', 0x00, 0x7F, 0xFF};  // in none of the sets
  struct Set {
    std::vector<uint8_t> find;
    std::vector<ByteRange> ranges;
    ByteValue value;
    uint8_t member;
  };
  const Set sets[] = {
      {{'{'}, {}, ByteValue::kUnsigned, '{'},
      {{'{', '|', '}'}, {}, ByteValue::kUnsigned, '}'},
      {{}, {{1, 8}, {14, 31}}, ByteValue::kUnsigned, 0x1F},
      {{}, {{-128, -2}}, ByteValue::kSigned, 0xFE},
      {{}, {{0xF0, 0xFE}}, ByteValue::kUnsigned, 0xF0},
      {{'x', 0x81}, {{'0', '9'}}, ByteValue::kSigned, 0x81},
      // One byte named three times, or beside ranges that hold no byte: the
      // memchr of every path. One byte as a range: the classification.
      {{'q', 'q', 'q'}, {}, ByteValue::kUnsigned, 'q'},
      {{'q'}, {{5, 4}, {200, 300}}, ByteValue::kSigned, 'q'},
      {{}, {{0x9C, 0x9C}}, ByteValue::kUnsigned, 0x9C},
  };
  for (size_t n = 1; n <= 300; ++n)
    for (const Set& set : sets) {
      std::vector<uint8_t> target(n);
      for (auto& b : target) b = fillers[rng() % fillers.size()];
      for (size_t at : {size_t{0}, n - 1, n / 2, size_t{15}, size_t{16}, size_t{31}, size_t{32}, size_t{63},
                        size_t{64}, size_t{127}, size_t{128}, size_t{255}}) {
        if (at >= n) continue;
        std::vector<uint8_t> planted = target;
        planted[at] = set.member;
        const int64_t want = FindFirstBytePlain(planted, set.find, set.ranges, set.value);
        ASSERT_EQ(want, static_cast<int64_t>(at) + 1);
        ForEachPath(kFindFirstBytePaths, [&](const auto& path) {
          ASSERT_EQ(path.run(planted, set.find, set.ranges, set.value), want) << "n " << n << " at " << at;
        });
      }
      ForEachPath(kFindFirstBytePaths,
                  [&](const auto& path) { ASSERT_EQ(path.run(target, set.find, set.ranges, set.value), 0); });
    }
}

TEST(SearchKernel, CountOccurrencesMatchesPlainDefinitionOnEveryPath) {
  std::mt19937 rng(23);
  for (int round = 0; round < 20000; ++round) {
    const unsigned alphabet = 1 + rng() % 3;  // repetitive text: many overlapping candidates
    std::vector<uint8_t> s(rng() % 301), find(round % 4 ? rng() % 6 : rng() % 80);
    for (auto& b : s) b = static_cast<uint8_t>(rng() % alphabet);
    for (auto& b : find) b = static_cast<uint8_t>(rng() % alphabet);
    const int64_t want = CountOccurrencesPlain(s, find);
    ForEachPath(kCountOccurrencesPaths,
                [&](const auto& path) { ASSERT_EQ(path.run(s, find), want) << "round " << round; });
  }
}

TEST(SearchKernel, CountsOccurrencesAcrossBlockEdgesAndAtTheEnd) {
  // Patterns planted in text that holds their first and last bytes often
  // but the whole rarely: matches that straddle 16/32/64-byte blocks, the
  // last possible start, overlapping candidates right after a match.
  std::mt19937 rng(31);
  const std::string patterns[] = {"ab", "aa", "the ", "abca", std::string("a\0a", 3), std::string(40, 'a') + "b",
                                  "a" + std::string(70, 'b')};
  for (const std::string& pattern : patterns) {
    const std::span<const uint8_t> f(reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size());
    for (size_t n = pattern.size(); n <= 300; ++n) {
      std::vector<uint8_t> s(n);
      for (auto& b : s) b = static_cast<uint8_t>("abt e"[rng() % 5]);
      for (size_t at : {n - pattern.size(), size_t{14}, size_t{30}, size_t{62}, size_t{63}, size_t{100}}) {
        if (at + pattern.size() > n) continue;
        std::copy(pattern.begin(), pattern.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
      }
      const int64_t want = CountOccurrencesPlain(s, f);
      ForEachPath(kCountOccurrencesPaths, [&](const auto& path) {
        ASSERT_EQ(path.run(s, f), want) << "pattern " << pattern.size() << " n " << n;
      });
    }
  }
}

TEST(SearchKernel, CountsOneByteAcrossLongRuns) {
  // Runs longer than the 255-byte blocks of the single-byte counter.
  for (size_t n : {254u, 255u, 256u, 510u, 511u, 100000u}) {
    std::vector<uint8_t> s(n, 'a');
    const uint8_t a[] = {'a'};
    EXPECT_EQ(CountOccurrences(s, a), static_cast<int64_t>(n)) << n;
  }
}
}  // namespace
