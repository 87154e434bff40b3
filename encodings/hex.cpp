// Hexadecimal encoding: the encoder reads raw bytes, the decoder the string's
// ASCII form. On x86-64, sixteen bytes a step with SSE2 or 32 with AVX-512
// (chosen at run time), on arm64 sixteen with NEON; the plain loops elsewhere
// and for the last few bytes.
#include "encodings/hex.h"

#include <array>
#include <cstring>
#include <new>

#include "encodings/hex_digits.h"
#include "simd/neon_masks.h"

namespace qzt {

namespace {
// Both digits of every byte, high first, as they lie in memory.
constexpr std::array<std::array<char, 2>, 256> kPairs = [] {
  std::array<std::array<char, 2>, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = {kHexDigits[b >> 4], kHexDigits[b & 15]};
  return t;
}();
}  // namespace

void HexEncodeScalar(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, kPairs[in[i]].data(), 2);
}

void HexDecodeScalar(const uint8_t* in, size_t n, uint8_t* out) {
  const size_t m = n / 2;
  for (size_t k = 0; k < m; ++k)
    out[k] = static_cast<uint8_t>(kHexValue[in[2 * k]] * 16 + kHexValue[in[2 * k + 1]]);
}

namespace {
// A block loop for the leading bytes, the plain loop for the rest.
template <size_t (*Blocks)(const uint8_t*, size_t, uint8_t*)>
void HexEncodeWith(const uint8_t* in, size_t n, uint8_t* out) {
  const size_t i = Blocks(in, n, out);
  HexEncodeScalar(in + i, n - i, out + 2 * i);
}

template <size_t (*Blocks)(const uint8_t*, size_t, uint8_t*)>
void HexDecodeWith(const uint8_t* in, size_t n, uint8_t* out) {
  const size_t k = Blocks(in, n, out);
  HexDecodeScalar(in + 2 * k, n - 2 * k, out + k);
}

}  // namespace

#ifdef QZT_X86_PATHS
namespace {
QZT_BEGIN_LEVEL(sse2)
#include "simd/sse.h"
using W = Sse;
#include "encodings/hex_steps.inc"
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512bw)
// Each byte widened to a 16-bit lane that holds its high nibble in the low
// byte and its low nibble in the high byte, then both looked up at once.
size_t HexEncodeBlocks64(const uint8_t* in, size_t n, uint8_t* out) {
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits));
  const __m512i digits = _mm512_maskz_broadcast_i32x4(0xFFFF, table);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m512i w = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    const __m512i nibbles =
        _mm512_or_si512(_mm512_srli_epi16(w, 4), _mm512_slli_epi16(_mm512_and_si512(w, _mm512_set1_epi16(15)), 8));
    _mm512_storeu_si512(out + 2 * i, _mm512_shuffle_epi8(digits, nibbles));
  }
  return i;
}

size_t HexDecodeBlocks64(const uint8_t* in, size_t n, uint8_t* out) {
  size_t k = 0;
  for (; 2 * k + 64 <= n; k += 32) {
    const __m512i v = HexValuesOf(_mm512_loadu_si512(in + 2 * k));
    const __m512i pairs = _mm512_or_si512(_mm512_slli_epi16(v, 4), _mm512_srli_epi16(v, 8));
    const __m256i lowBytes = _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, pairs);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), lowBytes);
  }
  return k;
}
constexpr HexFn* Encode = HexEncodeWith<HexEncodeBlocks64>;
constexpr HexFn* Decode = HexDecodeWith<HexDecodeBlocks64>;
QZT_END_LEVEL
}  // namespace
#endif

#ifdef QZT_ARM64_PATHS
namespace {
QZT_BEGIN_LEVEL(neon)
#include "simd/neon.h"
using W = Neon;
#include "encodings/hex_steps.inc"
QZT_END_LEVEL
}  // namespace
#endif

namespace {
constexpr KernelPath<HexFn> kHexEncodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, Encode),
    QZT_PATH(sse2, Encode),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH(neon, Encode),
#endif
    QZT_PLAIN_PATH(HexEncodeScalar)};
constexpr KernelPath<HexFn> kHexDecodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, Decode),
    QZT_PATH(sse2, Decode),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH(neon, Decode),
#endif
    QZT_PLAIN_PATH(HexDecodeScalar)};
}  // namespace

constinit const KernelPaths<HexFn> kHexEncodePaths{"hex_encode", kHexEncodeList};
constinit const KernelPaths<HexFn> kHexDecodePaths{"hex_decode", kHexDecodeList};

void HexEncode(const uint8_t* in, size_t n, uint8_t* out) { kHexEncodePaths(in, n, out); }

void HexDecode(const uint8_t* in, size_t n, uint8_t* out) { kHexDecodePaths(in, n, out); }

}  // namespace qzt
