// Single-byte character sets: one generic encoder and decoder over a charset,
// with block paths beside the plain loops, and the four registered methods
// that pick ISO 8859-1 or Windows-1252.
#include "encodings/single_byte.h"

#include <bit>
#include <new>
#include <string_view>

#ifdef QZT_X86_PATHS
#include <immintrin.h>
#endif

#include "encodings/sse_access.h"

namespace qzt {

size_t SingleByteEncodePlain(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out) {
  size_t written = 0;
  for (size_t i = 0; i < n; ++i) {
    const int b = set.ByteOf(units[i]);
    if (b >= 0) out[written++] = static_cast<uint8_t>(b);
  }
  return written;
}

void SingleByteDecodePlain(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = set.toUnicode[in[i]];
}

#ifdef QZT_X86_PATHS
namespace {

// Block paths for sets of the block shape: a block whose units are all their
// own bytes is packed or widened whole; any other block takes the plain loop,
// except on AVX-512, which looks the set's units past 0xFF up in its hash
// slots and compacts away the units the set lacks.
// Each returns the units consumed and adds the bytes written to *written.

QZT_BEGIN_LEVEL(sse2)
size_t EncodeBlocksSse2(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out,
                        size_t* written) {
  const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i c1Bits = _mm_set1_epi16(static_cast<short>(0xFFE0));
  const __m128i c1 = _mm_set1_epi16(0x80);
  size_t i = 0, o = *written;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = Load(units + i), b = Load(units + i + 8);
    __m128i bad = _mm_and_si128(_mm_or_si128(a, b), highBits);
    if (!set.c1Direct)
      bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(a, c1Bits), c1),
                                           _mm_cmpeq_epi16(_mm_and_si128(b, c1Bits), c1)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(bad, _mm_setzero_si128())) == 0xFFFF) {
      Store(out + o, _mm_packus_epi16(a, b));
      o += 16;
    } else {
      o += SingleByteEncodePlain(units + i, 16, set, out + o);
    }
  }
  *written = o;
  return i;
}
QZT_END_LEVEL

// Decodes 0x80 to 0x9F through two 16-entry shuffles each for the low and
// the high bytes of their units.
struct C1Tables {
  alignas(16) uint8_t low[2][16];
  alignas(16) uint8_t high[2][16];
};

C1Tables MakeC1Tables(const SingleByteCharset& set) {
  C1Tables t{};
  for (int k = 0; k < 32; ++k) {
    t.low[k >> 4][k & 15] = static_cast<uint8_t>(set.toUnicode[0x80 + k]);
    t.high[k >> 4][k & 15] = static_cast<uint8_t>(set.toUnicode[0x80 + k] >> 8);
  }
  return t;
}

inline void StoreWidened(uint16_t* out, __m128i low, __m128i high) {
  Store(out, _mm_unpacklo_epi8(low, high));
  Store(out + 8, _mm_unpackhi_epi8(low, high));
}

inline __m128i IsC1(__m128i bytes) {
  return _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xE0))),
                        _mm_set1_epi8(static_cast<char>(0x80)));
}

QZT_BEGIN_LEVEL(sse2)
size_t DecodeBlocksSse2(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = Load(in + i);
    if (!set.c1Direct && _mm_movemask_epi8(IsC1(v))) SingleByteDecodePlain(in + i, 16, set, out + i);
    else StoreWidened(out + i, v, _mm_setzero_si128());
  }
  return i;
}
QZT_END_LEVEL

QZT_BEGIN_LEVEL(ssse3)
size_t DecodeBlocksSsse3(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out) {
  if (set.c1Direct) return sse2::DecodeBlocksSse2(in, n, set, out);
  const C1Tables tables = MakeC1Tables(set);
  const __m128i low0 = Load(tables.low[0]), low1 = Load(tables.low[1]);
  const __m128i high0 = Load(tables.high[0]), high1 = Load(tables.high[1]);
  const __m128i bit4 = _mm_set1_epi8(0x10), low4 = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = Load(in + i), isC1 = IsC1(v);
    const __m128i index = _mm_and_si128(v, low4);
    const __m128i second = _mm_cmpeq_epi8(_mm_and_si128(v, bit4), bit4);
    const __m128i l = _mm_or_si128(_mm_andnot_si128(second, _mm_shuffle_epi8(low0, index)),
                                   _mm_and_si128(second, _mm_shuffle_epi8(low1, index)));
    const __m128i h = _mm_or_si128(_mm_andnot_si128(second, _mm_shuffle_epi8(high0, index)),
                                   _mm_and_si128(second, _mm_shuffle_epi8(high1, index)));
    StoreWidened(out + i, _mm_or_si128(_mm_andnot_si128(isC1, v), _mm_and_si128(isC1, l)), _mm_and_si128(isC1, h));
  }
  return i;
}
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512vbmi2)
// The hash slots of a set as vectors: the unit and the byte of each of 64.
struct HashSlots {
  __m512i multiplier, units0, units1, bytes0, bytes1;
};

// Of 32 units, the ones the set keeps (*keep), each with the set's byte in
// place of a unit past 0xFF; sets without hash slots keep only units below 0x100.
inline __m512i MapUnits(__m512i v, const SingleByteCharset& set, const HashSlots& slots,
                                   __mmask32* keep) {
  __mmask32 direct = _mm512_cmplt_epu16_mask(v, _mm512_set1_epi16(0x100));
  if (!set.c1Direct)
    direct &= ~_mm512_cmpeq_epi16_mask(_mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xFFE0))),
                                       _mm512_set1_epi16(0x80));
  if (!set.hashed || direct == 0xFFFFFFFF) {  // text of one script skips the look-up
    *keep = direct;
    return v;
  }
  const __m512i slot = _mm512_srli_epi16(_mm512_mullo_epi16(v, slots.multiplier), 10);
  const __mmask32 high =
      _mm512_cmpeq_epi16_mask(_mm512_permutex2var_epi16(slots.units0, slot, slots.units1), v) & ~direct;
  *keep = direct | high;
  return _mm512_mask_mov_epi16(v, high, _mm512_permutex2var_epi16(slots.bytes0, slot, slots.bytes1));
}

size_t EncodeBlocks64(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out,
                                 size_t* written) {
  const __m512i limit = _mm512_set1_epi16(0x100);
  const HashSlots slots = {_mm512_set1_epi16(static_cast<short>(set.hashMultiplier)),
                           _mm512_loadu_si512(set.hashUnit.data()), _mm512_loadu_si512(set.hashUnit.data() + 32),
                           _mm512_loadu_si512(set.hashByte.data()), _mm512_loadu_si512(set.hashByte.data() + 32)};
  const bool lookups = set.highCount == 0 || set.hashed;
  size_t i = 0, o = *written;
  for (; i + 64 <= n; i += 64) {
    __m512i a = _mm512_loadu_si512(units + i), b = _mm512_loadu_si512(units + i + 32);
    if (!lookups && (_mm512_cmpge_epu16_mask(a, limit) | _mm512_cmpge_epu16_mask(b, limit))) {
      o += SingleByteEncodePlain(units + i, 64, set, out + o);
      continue;
    }
    __mmask32 keepA, keepB;
    a = MapUnits(a, set, slots, &keepA);
    b = MapUnits(b, set, slots, &keepB);
    const uint64_t keep = static_cast<uint64_t>(keepA) | static_cast<uint64_t>(keepB) << 32;
    // Packing works per 128-bit lane; the permutation puts a's bytes before b's.
    const __m512i bytes = _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packus_epi16(a, b));
    // The store stays inside out: the bytes written never run ahead of the
    // units consumed, and 64 more units remain.
    _mm512_storeu_si512(out + o, ~keep ? _mm512_maskz_compress_epi8(keep, bytes) : bytes);
    o += static_cast<size_t>(std::popcount(keep));
  }
  *written = o;
  return i;
}

size_t DecodeBlocks64(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out) {
  alignas(64) uint16_t c1Units[32];
  for (int k = 0; k < 32; ++k) c1Units[k] = set.toUnicode[0x80 + k];
  const __m512i c1Table = _mm512_load_si512(c1Units);
  const __m512i c1Bits = _mm512_set1_epi8(static_cast<char>(0xE0)), c1 = _mm512_set1_epi8(static_cast<char>(0x80));
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    __m512i a = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    __m512i b = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32)));
    if (!set.c1Direct) {
      if (const uint64_t isC1 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, c1Bits), c1)) {
        // The permutation reads the low five bits of each unit: 0x80 + k gives entry k.
        a = _mm512_mask_permutexvar_epi16(a, static_cast<__mmask32>(isC1), a, c1Table);
        b = _mm512_mask_permutexvar_epi16(b, static_cast<__mmask32>(isC1 >> 32), b, c1Table);
      }
    }
    _mm512_storeu_si512(out + i, a);
    _mm512_storeu_si512(out + i + 32, b);
  }
  return i;
}
QZT_END_LEVEL

}  // namespace
#endif

namespace {
// A block loop for the leading units when the set has the block shape, the
// plain loop for the rest.
template <size_t (*Blocks)(const char16_t*, size_t, const SingleByteCharset&, uint8_t*, size_t*)>
size_t SingleByteEncodeWith(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out) {
  size_t done = 0, written = 0;
  if (set.blockShape) done = Blocks(units, n, set, out, &written);
  return written + SingleByteEncodePlain(units + done, n - done, set, out + written);
}

template <size_t (*Blocks)(const uint8_t*, size_t, const SingleByteCharset&, uint16_t*)>
void SingleByteDecodeWith(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out) {
  const size_t done = set.blockShape ? Blocks(in, n, set, out) : 0;
  SingleByteDecodePlain(in + done, n - done, set, out + done);
}

constexpr KernelPath<SingleByteEncodeFn> kEncodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512vbmi2, SingleByteEncodeWith, EncodeBlocks64),
    QZT_PATH_OF(sse2, SingleByteEncodeWith, EncodeBlocksSse2),
#endif
    QZT_PLAIN_PATH(SingleByteEncodePlain)};
constexpr KernelPath<SingleByteDecodeFn> kDecodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512vbmi2, SingleByteDecodeWith, DecodeBlocks64),
    QZT_PATH_OF(ssse3, SingleByteDecodeWith, DecodeBlocksSsse3),
    QZT_PATH_OF(sse2, SingleByteDecodeWith, DecodeBlocksSse2),
#endif
    QZT_PLAIN_PATH(SingleByteDecodePlain)};
}  // namespace

constinit const KernelPaths<SingleByteEncodeFn> kSingleByteEncodePaths{"single_byte_encode", kEncodeList};
constinit const KernelPaths<SingleByteDecodeFn> kSingleByteDecodePaths{"single_byte_decode", kDecodeList};

size_t SingleByteEncode(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out) {
  return kSingleByteEncodePaths(units, n, set, out);
}

void SingleByteDecode(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out) {
  kSingleByteDecodePaths(in, n, set, out);
}

}  // namespace qzt
