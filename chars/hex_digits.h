// Hexadecimal digits shared by the encoders: the upper-case alphabet and the
// lenient digit value (every byte that is not a hex digit counts as 0), one
// byte at a time and, on x86-64, sixteen at a time with SSE2 and 64 at a time
// with AVX-512; on arm64 sixteen at a time with NEON.
#pragma once

#include <array>
#include <cstdint>

#include "dispatch/cpu_features.h"

#ifdef QZT_X86_PATHS
#include <immintrin.h>
#endif
#ifdef QZT_ARM64_PATHS
#include <arm_neon.h>
#endif

namespace qzt {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of a hex digit of either case, -1 for any other byte.
inline constexpr std::array<int8_t, 256> kHexDigitValue = [] {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<int8_t>(c - 'a' + 10);
  return v;
}();

// The lenient value: a byte that is no hex digit counts as 0.
inline constexpr std::array<uint8_t, 256> kHexValue = [] {
  std::array<uint8_t, 256> v{};
  for (size_t c = 0; c < 256; ++c) v[c] = static_cast<uint8_t>(kHexDigitValue[c] < 0 ? 0 : kHexDigitValue[c]);
  return v;
}();

#ifdef QZT_X86_PATHS

// Nibbles 0..15 to their upper-case digits: '0' + n, and 7 more above 9.
inline __m128i HexDigitsOf(__m128i nibbles) {
  const __m128i above9 = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
  return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), above9);
}

// Characters to digit values as kHexValue gives them. The signed compares put
// bytes from 0x80 up below every digit; OR 0x20 brings only 'A'..'F' and
// 'a'..'f' into 'a'..'f'.
inline __m128i HexValuesOf(__m128i c) {
  const __m128i digit =
      _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
  const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
  const __m128i letter =
      _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
  return _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(c, _mm_set1_epi8('0'))),
                      _mm_and_si128(letter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
}

// Bit k set when byte k of c is a hex digit of either case.
__attribute__((target("avx512f,avx512bw"))) inline uint64_t HexDigitMask(__m512i c) {
  const __m512i digit = _mm512_sub_epi8(c, _mm512_set1_epi8('0'));
  const __m512i letter = _mm512_sub_epi8(_mm512_or_si512(c, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
  return _mm512_cmplt_epu8_mask(digit, _mm512_set1_epi8(10)) | _mm512_cmplt_epu8_mask(letter, _mm512_set1_epi8(6));
}

// kHexValue, 64 bytes at a time.
__attribute__((target("avx512f,avx512bw"))) inline __m512i HexValuesOf(__m512i c) {
  const __m512i digit = _mm512_sub_epi8(c, _mm512_set1_epi8('0'));
  const __m512i letter = _mm512_sub_epi8(_mm512_or_si512(c, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
  return _mm512_mask_blend_epi8(_mm512_cmplt_epu8_mask(digit, _mm512_set1_epi8(10)),
                                _mm512_maskz_add_epi8(_mm512_cmplt_epu8_mask(letter, _mm512_set1_epi8(6)), letter,
                                                      _mm512_set1_epi8(10)),
                                digit);
}
#endif

#ifdef QZT_ARM64_PATHS
// Nibbles 0..15 to their upper-case digits.
inline uint8x16_t HexDigitsOf(uint8x16_t nibbles) {
  return vqtbl1q_u8(vld1q_u8(reinterpret_cast<const uint8_t*>(kHexDigits)), nibbles);
}

// Characters to digit values as kHexValue gives them: c - '0' where that is
// below 10, (c | 0x20) - 'a' + 10 where (c | 0x20) - 'a' is below 6 (OR 0x20
// brings only 'A'..'F' and 'a'..'f' into 'a'..'f'), 0 for any other byte.
inline uint8x16_t HexValuesOf(uint8x16_t c) {
  const uint8x16_t digit = vsubq_u8(c, vdupq_n_u8('0'));
  const uint8x16_t letter = vsubq_u8(vorrq_u8(c, vdupq_n_u8(0x20)), vdupq_n_u8('a'));
  return vorrq_u8(vandq_u8(vcltq_u8(digit, vdupq_n_u8(10)), digit),
                  vandq_u8(vcltq_u8(letter, vdupq_n_u8(6)), vaddq_u8(letter, vdupq_n_u8(10))));
}
#endif

}  // namespace qzt
