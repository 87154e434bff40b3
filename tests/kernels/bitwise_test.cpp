// Bitwise operations: every instruction-set path against the plain definition
// on random input.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bytes/bitwise.h"
#include "tests/kernels/each_path.h"

using namespace qzt;

namespace {

// Exactly-sized heap copies, so that the sanitizer build sees any read past
// the data or the mask.
std::unique_ptr<uint8_t[]> RandomBuffer(std::mt19937& rng, size_t n) {
  auto p = std::make_unique<uint8_t[]>(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
  return p;
}

const MaskOp kOps[] = {MaskOp::kAnd, MaskOp::kOr, MaskOp::kXor, MaskOp::kXorPosition};

// Every path this processor has; the byte past the data must stay untouched.
void ExpectSameAsPlain(std::mt19937& rng, size_t n, size_t k, size_t offset) {
  auto data = RandomBuffer(rng, n), mask = RandomBuffer(rng, k);
  std::vector<uint8_t> plain(n + 1, 0xA5);
  for (MaskOp op : kOps) {
    ApplyMaskPlain(op, {data.get(), n}, {mask.get(), k}, offset, plain.data());
    ForEachPath(kApplyMaskPaths, [&](const KernelPath<ApplyMaskFn>& path) {
      std::vector<uint8_t> fast(n + 1, 0xA5);
      path.run(op, {data.get(), n}, {mask.get(), k}, offset, fast.data());
      ASSERT_EQ(fast, plain) << "op " << int(op) << " n " << n << " k " << k << " offset " << offset;
    });
  }
}

TEST(BitwiseKernel, MatchesPlainDefinitionForEveryShortMaskAndOffset) {
  std::mt19937 rng(31);
  for (size_t n = 0; n <= 300; ++n)
    for (size_t k = 1; k <= 9; ++k)
      for (size_t offset = 0; offset < k; ++offset) ExpectSameAsPlain(rng, n, k, offset);
}

TEST(BitwiseKernel, MatchesPlainDefinitionForLongMasks) {
  // Around the 4096-byte pattern, longer and shorter than the data, and data
  // long enough for runs that the pattern or the mask's end cuts.
  std::mt19937 rng(37);
  for (size_t k : {15u, 16u, 63u, 64u, 100u, 255u, 256u, 257u, 400u, 1000u, 4095u, 4096u, 4097u, 9000u})
    for (size_t n : {0u, 1u, 7u, 8u, 255u, 256u, 257u, 511u, 512u, 600u, 1500u, 3000u, 4097u, 9001u, 20000u})
      for (size_t offset : {size_t(0), size_t(1), k / 2, k - 1}) ExpectSameAsPlain(rng, n, k, offset);
}

TEST(BitwiseKernel, XorTwiceRestoresTheData) {
  std::mt19937 rng(41);
  for (size_t n : {1u, 9u, 300u, 1000u}) {
    auto data = RandomBuffer(rng, n);
    auto mask = RandomBuffer(rng, 7);
    for (MaskOp op : {MaskOp::kXor, MaskOp::kXorPosition}) {
      std::vector<uint8_t> once(n), twice(n);
      ApplyMask(op, {data.get(), n}, {mask.get(), 7}, 3, once.data());
      ApplyMask(op, once, {mask.get(), 7}, 3, twice.data());
      EXPECT_EQ(twice, std::vector<uint8_t>(data.get(), data.get() + n)) << int(op) << " " << n;
    }
  }
}

TEST(BitwiseKernel, MaskOffsetIsReducedIntoTheMask) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t offset;
    size_t k, expected;
  } cases[] = {
      {0, 3, 0}, {2, 3, 2}, {3, 3, 0}, {4, 3, 1}, {-1, 3, 2}, {-3, 3, 0}, {-4, 3, 2},
      {5, 1, 0}, {-5, 1, 0}, {kMax, 10, 7}, {kMin, 10, 2}, {kMin, 1, 0}, {kMax, 0x7FFFFFFF, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ReduceMaskOffset(c.offset, c.k), c.expected) << c.offset << " mod " << c.k;
}
}  // namespace
