// Sixteen code points at a step for the markup kernels on x86-64: narrowing
// them to bytes and finding the ones the XML encoder changes.
#pragma once

#include <cstdint>

#include "dispatch/cpu_features.h"

#ifdef QZT_X86_PATHS
// GCC 12 takes the deliberately undefined pass-through operand of its AVX-512
// intrinsics for an uninitialized value once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

namespace qzt {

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
#endif

}  // namespace qzt
