// The ASCII scan: whether bytes are all below 0x80, eight at a time in
// words. The one place that tests it, for the views, host strings and the
// UTF-8 check.
#pragma once

#include <cstdint>
#include <cstring>

namespace qzt {

// The top bit of each byte of a word.
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Whether all n bytes at p are below 0x80; n may be 0.
inline bool AllBelow0x80(const uint8_t* p, int64_t n) {
  // Blocks of 64 bytes ORed into one word each, which the compiler does in
  // vector lanes, stopping at the first block with a high byte; then the
  // last words and bytes ORed together and tested once, since a branch per
  // word is mispredicted on text that mixes ASCII with other characters.
  int64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint64_t any = 0;
    for (int j = 0; j < 64; j += 8) {
      uint64_t w;
      std::memcpy(&w, p + i + j, 8);
      any |= w;
    }
    if (any & kHighBits) return false;
  }
  uint64_t any = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  for (; i < n; ++i) any |= p[i];
  return (any & kHighBits) == 0;
}

}  // namespace qzt
