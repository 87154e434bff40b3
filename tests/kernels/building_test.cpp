// Building strings: repetition, the byte tests and the printable random
// mapping against their definitions.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bytes/building.h"

using namespace qzt;

namespace {

// Compares FillRepeated with its plain form for patterns of 0 to 9 random bytes and every length
// up to 300; the extra 0xA5 byte in each buffer catches any write past length.
TEST(BuildingKernel, FillRepeatedMatchesPlainDefinition) {
  std::mt19937 rng(43);
  for (size_t u = 0; u <= 9; ++u) {
    std::vector<uint8_t> pattern(u);
    for (auto& b : pattern) b = static_cast<uint8_t>(rng());
    for (size_t length = 0; length <= 300; ++length) {
      std::vector<uint8_t> fast(length + 1, 0xA5), plain(length + 1, 0xA5);
      FillRepeated(pattern, fast.data(), length);
      FillRepeatedPlain(pattern, plain.data(), length);
      ASSERT_EQ(fast, plain) << "pattern " << u << " length " << length;
    }
  }
}

TEST(BuildingKernel, ByteTestsAndReplacementMatchPlainDefinitionOnRandomInput) {
  std::mt19937 rng(47);
  // Mostly passing bytes with a rare failing one anywhere, so that whole
  // blocks pass and the first failure falls in every block and tail position.
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> bytes(rng() % 301);
    // Every generated byte lies in 0x20..0x7E, so it passes the printable and ASCII tests; only
    // the overwrites below can fail them.
    for (auto& b : bytes) b = static_cast<uint8_t>(0x20 + rng() % 0x5F);
    // Zero to two positions get an arbitrary byte, which may or may not fail; this is skipped on
    // empty input.
    for (int bad = rng() % 3; bad > 0 && !bytes.empty(); --bad) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    // Modes -1 and 4 lie outside the ones checked per byte below, yet the fast and plain forms
    // must still agree there.
    for (int64_t mode = -1; mode <= 4; ++mode)
      ASSERT_EQ(AllBytesPass(bytes, mode), AllBytesPassPlain(bytes, mode)) << "round " << round << " mode " << mode;
    std::vector<uint8_t> replaced(bytes.size() + 1, 0xA5), expected(bytes.size() + 1, 0xA5);
    ReplaceNonPrintable(bytes, '#', replaced.data());
    // Printable here includes 0x7F, so 0x7F is kept and only bytes below 0x20 or above 0x7F become
    // '#'.
    for (size_t i = 0; i < bytes.size(); ++i) expected[i] = bytes[i] >= 0x20 && bytes[i] <= 0x7F ? bytes[i] : '#';
    ASSERT_EQ(replaced, expected) << "round " << round;
  }
}

TEST(BuildingKernel, ByteTestsAndReplacementOnEveryByteValue) {
  for (unsigned v = 0; v < 256; ++v) {
    const uint8_t b[] = {static_cast<uint8_t>(v)};
    const bool printable = v >= 0x20 && v <= 0x7F;
    EXPECT_EQ(AllBytesPass(b, 0), v < 0x80) << v;
    EXPECT_EQ(AllBytesPass(b, 1), printable) << v;
    EXPECT_EQ(AllBytesPass(b, 2), v >= 0x20) << v;
    // Mode 3 fails every byte value.
    EXPECT_FALSE(AllBytesPass(b, 3)) << v;
    uint8_t out = 0;
    ReplaceNonPrintable(b, '#', &out);
    EXPECT_EQ(out, printable ? v : '#') << v;
  }
}

TEST(BuildingKernel, KeepUniformPrintableMapsEveryValueEquallyOften) {
  std::vector<uint8_t> all(256);
  for (unsigned v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
  const size_t kept = KeepUniformPrintable(all.data(), all.size());
  // 192 is 2 × 96, two full passes over the 96 values 0x20..0x7F.
  ASSERT_EQ(kept, 192u);
  std::vector<int> seen(256);
  for (size_t i = 0; i < kept; ++i) {
    // For example, i = 100 expects 0x20 + 4 = 0x24.
    EXPECT_EQ(all[i], 0x20 + i % 96) << i;  // kept in order
    ++seen[all[i]];
  }
  for (unsigned v = 0x20; v <= 0x7F; ++v) EXPECT_EQ(seen[v], 2) << v;
}
}  // namespace
