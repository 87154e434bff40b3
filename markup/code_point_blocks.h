// Sixteen code points at a step for the markup kernels on x86-64 and arm64:
// narrowing them to bytes (which markup/markup_byte_steps.inc then tests) and
// the tests for sixteen ASCII code points or bytes.
#pragma once

#include <cstdint>

#include "simd/levels.h"
#include "simd/neon_masks.h"

namespace qzt {

#ifdef QZT_X86_PATHS
// The sixteen code points at p as bytes with saturation: ASCII stays itself,
// every other value becomes a byte that is no ASCII character above U+0000
// (0x80 to 0xFF, or 0x00 for values from 0x80000000 up). So a byte equals an
// ASCII character other than NUL exactly when the code point does.
inline __m128i NarrowSixteen(const char32_t* p) {
  const __m128i* v = reinterpret_cast<const __m128i*>(p);
  const __m128i low = _mm_packs_epi32(_mm_loadu_si128(v), _mm_loadu_si128(v + 1));
  const __m128i high = _mm_packs_epi32(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3));
  return _mm_packus_epi16(low, high);
}

// True when each of the sixteen code points at p is below U+0080.
inline bool AllAsciiSixteen(const char32_t* p) {
  const __m128i* v = reinterpret_cast<const __m128i*>(p);
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                   _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, _mm_set1_epi32(~0x7F)), _mm_setzero_si128())) == 0xFFFF;
}

// True when each of the sixteen bytes at p is below 0x80.
inline bool AllAsciiBytes16(const uint8_t* p) {
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
}
#endif

#ifdef QZT_ARM64_PATHS
// AllAsciiBytes16 on NEON.
inline bool AllAsciiBytes16(const uint8_t* p) { return vmaxvq_u8(vld1q_u8(p)) < 0x80; }

// NarrowSixteen on NEON: the same saturating narrowings, 32 to 16 bits signed
// and 16 to 8 bits unsigned, so the same bytes.
inline uint8x16_t NarrowSixteen(const char32_t* p) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(p);
  auto eight = [bytes](int k) {
    return vcombine_s16(vqmovn_s32(vreinterpretq_s32_u8(vld1q_u8(bytes + 32 * k))),
                        vqmovn_s32(vreinterpretq_s32_u8(vld1q_u8(bytes + 32 * k + 16))));
  };
  return vcombine_u8(vqmovun_s16(eight(0)), vqmovun_s16(eight(1)));
}

// AllAsciiSixteen on NEON.
inline bool AllAsciiSixteen(const char32_t* p) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(p);
  const uint8x16_t any = vorrq_u8(vorrq_u8(vld1q_u8(bytes), vld1q_u8(bytes + 16)),
                                  vorrq_u8(vld1q_u8(bytes + 32), vld1q_u8(bytes + 48)));
  return vmaxvq_u32(vreinterpretq_u32_u8(any)) < 0x80;
}
#endif

}  // namespace qzt
