// Building strings: repetition by doubling copies, block-wise byte tests,
// rejection sampling for printable random bytes; the building methods.
#include "bytes/building.h"

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#include "bytes/system_random.h"

namespace qzt {

void FillRepeated(std::span<const uint8_t> pattern, uint8_t* out, size_t length) {
  if (length == 0) return;
  if (pattern.empty()) {
    std::memset(out, 0, length);
    return;
  }
  // One copy of the pattern, then the filled prefix copied after itself,
  // doubling each time; the prefix is always whole copies of the pattern.
  size_t filled = pattern.size() < length ? pattern.size() : length;
  std::memcpy(out, pattern.data(), filled);
  while (filled < length) {
    const size_t step = filled < length - filled ? filled : length - filled;
    std::memcpy(out + filled, out, step);
    filled += step;
  }
}

void FillRepeatedPlain(std::span<const uint8_t> pattern, uint8_t* out, size_t length) {
  for (size_t i = 0; i < length; ++i) out[i] = pattern.empty() ? 0 : pattern[i % pattern.size()];
}

size_t JoinBytes(std::span<const std::span<const uint8_t>> parts, uint8_t* out) {
  size_t written = 0;
  for (const auto& part : parts) {
    if (part.empty()) continue;  // an empty part may have no bytes to point at
    std::memcpy(out + written, part.data(), part.size());
    written += part.size();
  }
  return written;
}

namespace {
constexpr bool IsPrintable(uint8_t b) { return uint8_t(b - 0x20) < 0x60; }
}  // namespace

void ReplaceNonPrintable(std::span<const uint8_t> in, uint8_t replacement, uint8_t* out) {
  // Fixed-size blocks through a local copy: a loop of known length over
  // memory nothing else can point at is one the compiler turns into vector
  // selects.
  constexpr size_t kBlock = 64;
  const uint8_t* p = in.data();
  const size_t n = in.size();
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint8_t block[kBlock];
    std::memcpy(block, p + i, kBlock);
    for (size_t j = 0; j < kBlock; ++j) block[j] = IsPrintable(block[j]) ? block[j] : replacement;
    std::memcpy(out + i, block, kBlock);
  }
  for (; i < n; ++i) out[i] = IsPrintable(p[i]) ? p[i] : replacement;
}

namespace {
// Blocks of 64 bytes reduced to one flag, which the compiler does in vector
// lanes; the tail byte by byte.
template <typename Fails>
bool NoneFails(const uint8_t* p, size_t n, Fails fails) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint8_t bad = 0;
    for (size_t j = 0; j < 64; ++j) bad |= fails(p[i + j]);
    if (bad) return false;
  }
  for (; i < n; ++i)
    if (fails(p[i])) return false;
  return true;
}
}  // namespace

bool AllBytesPass(std::span<const uint8_t> bytes, int64_t mode) {
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  switch (mode) {
    case 0:
      return NoneFails(p, n, [](uint8_t b) -> uint8_t { return b >> 7; });
    case 1:
      return NoneFails(p, n, [](uint8_t b) -> uint8_t { return !IsPrintable(b); });
    case 2:
      return NoneFails(p, n, [](uint8_t b) -> uint8_t { return b < 0x20; });
    default:
      return n == 0;
  }
}

bool AllBytesPassPlain(std::span<const uint8_t> bytes, int64_t mode) {
  for (uint8_t b : bytes) {
    const bool passes = (mode == 0 && b < 0x80) || (mode == 1 && b >= 0x20 && b <= 0x7F) || (mode == 2 && b >= 0x20);
    if (!passes) return false;
  }
  return true;
}

size_t KeepUniformPrintable(uint8_t* bytes, size_t n) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    bytes[kept] = static_cast<uint8_t>(0x20 + b % 96);
    kept += b < 192;
  }
  return kept;
}

// Printable bytes are topped up until n have been kept; each round keeps
// three quarters on average.
bool FillRandom(uint8_t* out, size_t n, bool printable) {
  if (!printable) return SystemRandomBytes(out, n);
  size_t have = 0;
  while (have < n) {
    if (!SystemRandomBytes(out + have, n - have)) return false;
    have += KeepUniformPrintable(out + have, n - have);
  }
  return true;
}

}  // namespace qzt
