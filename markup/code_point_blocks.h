// Sixteen code points at a step for the markup kernels on x86-64 and arm64:
// narrowing them to bytes and finding the ones the XML encoder changes; and
// the test for sixteen ASCII bytes.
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

// Bit k set when byte k of a narrowed block is one of the five markup
// characters or a control below 0x20 other than TAB, LF and CR: what the XML
// encoder changes.
inline unsigned XmlSpecialBytes(__m128i b) {
  auto is = [&b](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
  const __m128i kept = _mm_or_si128(_mm_or_si128(is('\t'), is('\n')), is('\r'));
  const __m128i control = _mm_andnot_si128(kept, _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b));
  const __m128i marks = _mm_or_si128(_mm_or_si128(is('"'), is('&')), _mm_or_si128(is('\''), is('<')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(marks, is('>')))));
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

// XmlSpecialBytes on NEON.
inline unsigned XmlSpecialBytes(uint8x16_t b) {
  auto is = [&b](char c) { return vceqq_u8(b, vdupq_n_u8(static_cast<uint8_t>(c))); };
  const uint8x16_t kept = vorrq_u8(vorrq_u8(is('\t'), is('\n')), is('\r'));
  const uint8x16_t control = vbicq_u8(vcleq_u8(b, vdupq_n_u8(0x1F)), kept);
  const uint8x16_t marks = vorrq_u8(vorrq_u8(is('"'), is('&')), vorrq_u8(is('\''), is('<')));
  return BitMask16(vorrq_u8(control, vorrq_u8(marks, is('>'))));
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
