// Comparison by bytes: the byte order against an independent definition.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bytes/compare.h"

using namespace qzt;

namespace {

TEST(CompareKernel, MatchesLexicographicOrderOfUnsignedBytes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    // Short strings over a tiny alphabet with a high byte: many equal
    // prefixes, proper prefixes and sign-dependent differences.
    const uint8_t alphabet[] = {0x00, 0x61, 0x80, 0xFF};
    std::string a(rng() % 6, '\0'), b(rng() % 6, '\0');
    for (auto& c : a) c = static_cast<char>(alphabet[rng() % 4]);
    for (auto& c : b) c = static_cast<char>(alphabet[rng() % 4]);
    const std::vector<uint8_t> ua(a.begin(), a.end()), ub(b.begin(), b.end());
    const int expected = ua < ub ? -1 : (ub < ua ? 1 : 0);
    ASSERT_EQ(CompareBytes(a, b), expected) << round;
  }
}
}  // namespace
