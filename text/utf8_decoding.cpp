// UTF-8 decoding, ISO 8859-1 widening and UTF-8 encoding of code points, for
// text forms the plugin makes itself.
#include "text/utf8_decoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef QZT_X86_PATHS
// GCC 12 takes the undefined pass-through operand of its AVX-512 intrinsics
// for an uninitialized value once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace qzt {

namespace {
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Bit 7 of each byte of the word where the byte is 10xxxxxx: bit 7 set and
// bit 6 (moved up to bit 7 of the same byte by the shift) clear.
uint64_t ContinuationBits(uint64_t w) { return w & ~(w << 1) & kHighBits; }
// Bit 7 of each byte that is 11110xxx or above: bits 7 to 4 all set.
uint64_t FourByteLeadBits(uint64_t w) { return w & (w << 1) & (w << 2) & (w << 3) & kHighBits; }

// One sequence at a time, eight ASCII bytes at a step; the reference for the
// fast paths and their tail.
template <typename Unit>
size_t DecodePlain(const uint8_t* in, size_t n, Unit* out) {
  size_t i = 0, o = 0;
  while (i < n) {
    if (i + 8 <= n && (Word(in + i) & kHighBits) == 0) {
      for (size_t k = 0; k < 8; ++k) out[o + k] = static_cast<Unit>(in[i + k]);
      i += 8;
      o += 8;
      continue;
    }
    const uint32_t b0 = in[i];
    if (b0 < 0x80) {
      out[o++] = static_cast<Unit>(b0);
      i += 1;
    } else if (b0 < 0xE0) {
      out[o++] = static_cast<Unit>((b0 & 0x1F) << 6 | (in[i + 1] & 0x3Fu));
      i += 2;
    } else if (b0 < 0xF0) {
      out[o++] = static_cast<Unit>((b0 & 0x0F) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu));
      i += 3;
    } else {
      const uint32_t c =
          (b0 & 0x07) << 18 | (in[i + 1] & 0x3Fu) << 12 | (in[i + 2] & 0x3Fu) << 6 | (in[i + 3] & 0x3Fu);
      if constexpr (sizeof(Unit) == 2) {
        out[o++] = static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
        out[o++] = static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        out[o++] = static_cast<Unit>(c);
      }
      i += 4;
    }
  }
  return o;
}

#ifdef QZT_X86_PATHS
alignas(64) constexpr uint8_t kByteIndex[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
// Byte 4k + j of a permute index: lane k of the compressed lead positions.
alignas(64) constexpr uint8_t kLaneOfByte[64] = {
    0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5, 5, 6, 6, 6, 6, 7, 7, 7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};

QZT_BEGIN_LEVEL(avx512vbmi2)
// count ASCII bytes at in (a multiple of 16, at most 64) as units.
template <typename Unit>
void WidenAscii512(__m512i bytes, unsigned count, Unit* out) {
  for (unsigned k = 0; k < count / 16; ++k) {
    const __m128i part = _mm512_extracti32x4_epi32(bytes, 0);
    if constexpr (sizeof(Unit) == 4) {
      _mm512_storeu_si512(out + 16 * k, _mm512_cvtepu8_epi32(part));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k), _mm256_cvtepu8_epi16(part));
    }
    bytes = _mm512_alignr_epi32(bytes, bytes, 4);  // the next 16 bytes to the bottom
  }
}

// Windows of 64 bytes: a window of ASCII is widened whole, a leading run of
// ASCII in blocks of 16; otherwise the first sixteen sequences that start in
// the window's first 48 bytes are gathered, four bytes each, by one byte
// permute and decoded side by side (a sequence that starts there ends inside
// the window). UTF-16 steps holding a four-byte sequence take the plain loop.
template <typename Unit>
size_t DecodeVbmi2(const uint8_t* in, size_t n, Unit* out) {
  const __m512i byteIndex = _mm512_load_si512(kByteIndex);
  const __m512i laneOfByte = _mm512_load_si512(kLaneOfByte);
  const __m512i byteInLane = _mm512_set1_epi32(0x03020100);
  const __m512i low6 = _mm512_set1_epi32(0x3F);
  size_t i = 0, o = 0;
  while (i + 64 <= n) {
    const __m512i bytes = _mm512_loadu_si512(in + i);
    const uint64_t high = _mm512_movepi8_mask(bytes);
    const unsigned ascii = high ? static_cast<unsigned>(std::countr_zero(high)) : 64;
    if (ascii >= 16) {
      const unsigned count = ascii & ~15u;
      WidenAscii512(bytes, count, out + o);
      i += count;
      o += count;
      continue;
    }
    const uint64_t continuation =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(bytes, _mm512_set1_epi8(static_cast<char>(0xC0))),
                               _mm512_set1_epi8(static_cast<char>(0x80)));
    const uint64_t leads = ~continuation & 0x0000FFFFFFFFFFFFull;
    const __m512i positions = _mm512_maskz_compress_epi8(leads, byteIndex);
    const unsigned found = static_cast<unsigned>(std::popcount(leads));
    const unsigned lanes = std::min(found, 16u);
    const size_t next =
        found > 16 ? static_cast<size_t>(_mm_extract_epi8(_mm512_extracti32x4_epi32(positions, 1), 0))
                   : 48 + static_cast<size_t>(std::countr_zero(~continuation >> 48));
    // Lane k holds bytes positions[k] .. positions[k] + 3, the first lowest.
    const __m512i index = _mm512_add_epi8(_mm512_permutexvar_epi8(laneOfByte, positions), byteInLane);
    const __m512i w = _mm512_permutexvar_epi8(index, bytes);
    const __m512i b0 = _mm512_and_si512(w, _mm512_set1_epi32(0xFF));
    const __m512i b1 = _mm512_and_si512(_mm512_srli_epi32(w, 8), low6);
    const __m512i b2 = _mm512_and_si512(_mm512_srli_epi32(w, 16), low6);
    const __m512i b3 = _mm512_and_si512(_mm512_srli_epi32(w, 24), low6);
    const __mmask16 two = _mm512_cmpge_epu32_mask(b0, _mm512_set1_epi32(0xC0));
    const __mmask16 three = _mm512_cmpge_epu32_mask(b0, _mm512_set1_epi32(0xE0));
    const __mmask16 four = _mm512_cmpge_epu32_mask(b0, _mm512_set1_epi32(0xF0));
    const __mmask16 used = static_cast<__mmask16>((1u << lanes) - 1);
    if constexpr (sizeof(Unit) == 2) {
      if (four & used) {
        o += DecodePlain(in + i, next, out + o);
        i += next;
        continue;
      }
    }
    const __m512i tail12 = _mm512_or_si512(_mm512_slli_epi32(b1, 6), b2);
    __m512i c = b0;
    c = _mm512_mask_mov_epi32(
        c, two, _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x1F)), 6), b1));
    c = _mm512_mask_mov_epi32(
        c, three, _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x0F)), 12), tail12));
    c = _mm512_mask_mov_epi32(
        c, four,
        _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(b0, _mm512_set1_epi32(0x07)), 18),
                        _mm512_or_si512(_mm512_slli_epi32(tail12, 6), b3)));
    if constexpr (sizeof(Unit) == 4) {
      _mm512_mask_storeu_epi32(out + o, used, c);
    } else {
      _mm256_mask_storeu_epi16(out + o, used, _mm512_cvtepi32_epi16(c));
    }
    o += lanes;
    i += next;
  }
  return o + DecodePlain(in + i, n - i, out + o);
}

size_t Utf8ToUtf32Vbmi2(const uint8_t* in, size_t n, char32_t* out) { return DecodeVbmi2(in, n, out); }
size_t Utf8ToUtf16Vbmi2(const uint8_t* in, size_t n, char16_t* out) { return DecodeVbmi2(in, n, out); }
QZT_END_LEVEL
#endif

size_t Utf8ToUtf32Plain(const uint8_t* in, size_t n, char32_t* out) { return DecodePlain(in, n, out); }
size_t Utf8ToUtf16Plain(const uint8_t* in, size_t n, char16_t* out) { return DecodePlain(in, n, out); }

constexpr KernelPath<Utf8ToUtf32Fn> kUtf8ToUtf32List[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512vbmi2, Utf8ToUtf32Vbmi2),
#endif
    QZT_PLAIN_PATH(Utf8ToUtf32Plain)};
constexpr KernelPath<Utf8ToUtf16Fn> kUtf8ToUtf16List[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512vbmi2, Utf8ToUtf16Vbmi2),
#endif
    QZT_PLAIN_PATH(Utf8ToUtf16Plain)};

// Sums over words of eight bytes, the tail byte by byte.
template <typename PerWord, typename PerByte>
size_t SumOverWords(const uint8_t* in, size_t n, PerWord perWord, PerByte perByte) {
  size_t sum = 0, i = 0;
  for (; i + 8 <= n; i += 8) sum += static_cast<size_t>(std::popcount(perWord(Word(in + i))));
  for (; i < n; ++i) sum += perByte(in[i]);
  return sum;
}
}  // namespace

constinit const KernelPaths<Utf8ToUtf32Fn> kUtf8ToUtf32Paths{"utf8_to_utf32", kUtf8ToUtf32List};
constinit const KernelPaths<Utf8ToUtf16Fn> kUtf8ToUtf16Paths{"utf8_to_utf16", kUtf8ToUtf16List};

size_t Utf8CodePointCount(const uint8_t* in, size_t n) {
  return n - SumOverWords(in, n, ContinuationBits, [](uint8_t b) { return (b & 0xC0) == 0x80 ? 1u : 0u; });
}

size_t Utf8Utf16Length(const uint8_t* in, size_t n) {
  return Utf8CodePointCount(in, n) + SumOverWords(in, n, FourByteLeadBits, [](uint8_t b) { return b >= 0xF0 ? 1u : 0u; });
}

size_t Utf8ToUtf32(const uint8_t* in, size_t n, char32_t* out) { return kUtf8ToUtf32Paths(in, n, out); }
size_t Utf8ToUtf16(const uint8_t* in, size_t n, char16_t* out) { return kUtf8ToUtf16Paths(in, n, out); }

size_t Latin1Utf8Length(const uint8_t* in, size_t n) {
  return n + SumOverWords(in, n, [](uint64_t w) { return w & kHighBits; }, [](uint8_t b) { return b >> 7; });
}

size_t Latin1ToUtf8(const uint8_t* in, size_t n, char* out) {
  size_t i = 0, o = 0;
  while (i < n) {
    if (i + 8 <= n && (Word(in + i) & kHighBits) == 0) {
      std::memcpy(out + o, in + i, 8);
      i += 8;
      o += 8;
      continue;
    }
    const uint8_t b = in[i++];
    if (b < 0x80) {
      out[o++] = static_cast<char>(b);
    } else {
      out[o++] = static_cast<char>(0xC0 | (b >> 6));
      out[o++] = static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return o;
}

void WidenBytes(const uint8_t* in, size_t n, char16_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = in[i];
}
void WidenBytes(const uint8_t* in, size_t n, char32_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = in[i];
}

namespace {
// The sum, a block at a time so that 32-bit lanes hold it (at most 4 a code
// point, 2^16 code points a block); the compiler turns the loop into vector
// code of the width each path is compiled for.
[[gnu::always_inline]] inline uint64_t SumUtf8Lengths(const char32_t* in, size_t n) {
  constexpr size_t kBlock = size_t{1} << 16;
  uint64_t length = 0;
  uint32_t bad = 0;
  for (size_t at = 0; at < n; at += kBlock) {
    const size_t end = n - at < kBlock ? n : at + kBlock;
    uint32_t sum = 0;
    for (size_t i = at; i < end; ++i) {
      const uint32_t c = in[i];
      sum += 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
      bad |= static_cast<uint32_t>(c - 0xD800 < 0x800) | static_cast<uint32_t>(c > 0x10FFFF);
    }
    length += sum;
  }
  return bad ? UINT64_MAX : length;
}
uint64_t Utf32Utf8LengthPlain(const char32_t* in, size_t n) { return SumUtf8Lengths(in, n); }
#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512bw)
uint64_t Utf32Utf8Length512(const char32_t* in, size_t n) { return SumUtf8Lengths(in, n); }
QZT_END_LEVEL
QZT_BEGIN_LEVEL(avx2)
uint64_t Utf32Utf8LengthAvx2(const char32_t* in, size_t n) { return SumUtf8Lengths(in, n); }
QZT_END_LEVEL
#endif
constexpr KernelPath<Utf32Utf8LengthFn> kUtf32Utf8LengthList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, Utf32Utf8Length512),
    QZT_PATH(avx2, Utf32Utf8LengthAvx2),
#endif
    QZT_PLAIN_PATH(Utf32Utf8LengthPlain)};
}  // namespace

constinit const KernelPaths<Utf32Utf8LengthFn> kUtf32Utf8LengthPaths{"utf32_utf8_length", kUtf32Utf8LengthList};

uint64_t Utf32Utf8Length(const char32_t* in, size_t n) { return kUtf32Utf8LengthPaths(in, n); }

namespace {
size_t Utf32ToUtf8Plain(const char32_t* in, size_t n, char* out) {
  size_t o = 0, i = 0;
  while (i < n) {
    if (i + 4 <= n && (in[i] | in[i + 1] | in[i + 2] | in[i + 3]) < 0x80) {
      for (size_t k = 0; k < 4; ++k) out[o + k] = static_cast<char>(in[i + k]);
      i += 4;
      o += 4;
      continue;
    }
    const uint32_t c = in[i++];
    if (c < 0x80) {
      out[o++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[o++] = static_cast<char>(0xC0 | (c >> 6));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[o++] = static_cast<char>(0xE0 | (c >> 12));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[o++] = static_cast<char>(0xF0 | (c >> 18));
      out[o++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return o;
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512bw)
// Sixteen code points at a step: all ASCII, one byte each in one store; any
// other block one code point at a time. The step's code points are loaded
// before its bytes are stored, and the output stays at or behind 4i, so the
// writer may work in place.
size_t Utf32ToUtf8Avx512(const char32_t* in, size_t n, char* out) {
  size_t o = 0, i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i v = _mm512_loadu_si512(in + i);
    if (_mm512_cmpge_epu32_mask(v, _mm512_set1_epi32(0x80)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm512_cvtepi32_epi8(v));
      o += 16;
    } else {
      o += Utf32ToUtf8Plain(in + i, 16, out + o);
    }
  }
  return o + Utf32ToUtf8Plain(in + i, n - i, out + o);
}
QZT_END_LEVEL
#endif

constexpr KernelPath<Utf32ToUtf8Fn> kUtf32ToUtf8List[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, Utf32ToUtf8Avx512),
#endif
    QZT_PLAIN_PATH(Utf32ToUtf8Plain)};
}  // namespace

constinit const KernelPaths<Utf32ToUtf8Fn> kUtf32ToUtf8Paths{"utf32_to_utf8", kUtf32ToUtf8List};

size_t Utf32ToUtf8(const char32_t* in, size_t n, char* out) { return kUtf32ToUtf8Paths(in, n, out); }

}  // namespace qzt
