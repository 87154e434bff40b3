// Byte masks from NEON compare results, for the arm64 paths of the kernels.
// The x86-64 paths take a bit per byte from one instruction; NEON has none,
// so these build the same masks from a few.
#pragma once

#include "simd/levels.h"

#ifdef QZT_ARM64_PATHS
#include <arm_neon.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace qzt {

// Byte k holds bit k mod 8.
inline constexpr uint8_t kNeonLaneBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

// Bit k set when byte k of v (each byte 0x00 or 0xFF) is set.
inline unsigned BitMask16(uint8x16_t v) {
  const uint8x16_t bits = vandq_u8(v, vld1q_u8(kNeonLaneBits));
  return vaddv_u8(vget_low_u8(bits)) | unsigned{vaddv_u8(vget_high_u8(bits))} << 8;
}

// Byte k is 0xFF when bit k of m is set, else 0.
inline uint8x16_t BytesOfMask16(unsigned m) {
  const uint8x16_t spread = vcombine_u8(vdup_n_u8(static_cast<uint8_t>(m)), vdup_n_u8(static_cast<uint8_t>(m >> 8)));
  return vtstq_u8(spread, vld1q_u8(kNeonLaneBits));
}

// The first set byte of v (each byte 0x00 or 0xFF), 16 when none is: four
// bits per byte by a narrowing shift, cheaper than BitMask16.
inline size_t FirstSetByte(uint8x16_t v) {
  const uint64_t nibbles = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0);
  return nibbles ? static_cast<size_t>(std::countr_zero(nibbles)) / 4 : 16;
}

// True when any byte of v is not zero.
inline bool AnyByteSet(uint8x16_t v) { return vmaxvq_u8(v) != 0; }

}  // namespace qzt
#endif
