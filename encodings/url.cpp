// URL encoding: a per-byte table of pieces for the encoder, one forward scan
// for the decoder. Both work on raw bytes whatever the string's encoding. On
// x86-64 processors with SSSE3, and on arm64 with NEON, both take sixteen
// bytes a step: the encoder spreads each half-block through a byte shuffle
// chosen by its escape mask, the decoder packs each half-block through a
// shuffle chosen by the bytes it keeps. The plain loops do the rest and
// define the results.
#include "encodings/url.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "encodings/byte_pack.h"
#include "encodings/escape_starts.h"
#include "encodings/hex_digits.h"
#include "encodings/sse_access.h"
#include "dispatch/cpu_features.h"
#include "simd/neon_masks.h"

namespace qzt {

namespace {

constexpr bool IsUnreserved(unsigned b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '!' || b == '*' ||
         b == '-' || b == '.' || b == '@' || b == '_';
}

// Each entry packs up to three output characters in its low bytes and their
// count in the high byte, so the encoder stores four bytes and advances by the
// count.
constexpr uint32_t Piece(unsigned b) {
  if (IsUnreserved(b)) return (1u << 24) | b;
  return (3u << 24) | (uint32_t(uint8_t(kHexDigits[b & 15])) << 16) | (uint32_t(uint8_t(kHexDigits[b >> 4])) << 8) |
         '%';
}
constexpr uint32_t kPlusPiece = (1u << 24) | '+';

using PieceTable = std::array<uint32_t, 256>;
constexpr PieceTable MakeTable(bool spaceAsPlus, bool escapePlus) {
  PieceTable t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = Piece(b);
  t[' '] = spaceAsPlus ? kPlusPiece : Piece(' ');
  t['+'] = escapePlus ? Piece('+') : kPlusPiece;
  return t;
}
constexpr PieceTable kTables[4] = {MakeTable(false, false), MakeTable(true, true), MakeTable(false, true),
                                             MakeTable(false, false)};

}  // namespace

static_assert(std::endian::native == std::endian::little, "a piece stored as a word puts its first byte first");

size_t UrlEncodeScalar(const uint8_t* in, size_t n, int64_t options, uint8_t* out) {
  const PieceTable& table = kTables[options & 3];
  uint8_t* o = out;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t piece = table[in[i]];
    std::memcpy(o, &piece, 4);
    o += piece >> 24;
  }
  return static_cast<size_t>(o - out);
}

uint64_t UrlEncodedLength(const uint8_t* in, size_t n, int64_t options) {
  const PieceTable& table = kTables[options & 3];
  uint64_t length = 0;
  for (size_t i = 0; i < n; ++i) length += table[in[i]] >> 24;
  return length;
}

size_t UrlDecodeScalar(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < n) {
    const uint8_t c = in[i];
    if (c == '%') {
      const uint8_t hi = i + 1 < n ? kHexValue[in[i + 1]] : 0;
      const uint8_t lo = i + 2 < n ? kHexValue[in[i + 2]] : 0;
      *o++ = static_cast<uint8_t>(hi * 16 + lo);
      i += 3;
    } else {
      *o++ = (c == '+' && plusAsSpace) ? uint8_t(' ') : c;
      ++i;
    }
  }
  return static_cast<size_t>(o - out);
}

namespace {
// A block loop for the leading bytes when there are at least minimum of them,
// the plain loop for the rest.
template <size_t minimum, uint8_t* (*Blocks)(const uint8_t*, size_t, int64_t, uint8_t*, size_t*)>
size_t UrlEncodeWith(const uint8_t* in, size_t n, int64_t options, uint8_t* out) {
  uint8_t* o = out;
  size_t done = 0;
  if (n >= minimum) o = Blocks(in, n, options, out, &done);
  return static_cast<size_t>(o - out) + UrlEncodeScalar(in + done, n - done, options, o);
}

template <size_t minimum, uint8_t* (*Blocks)(const uint8_t*, size_t, bool, uint8_t*, size_t*)>
size_t UrlDecodeWith(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out) {
  uint8_t* o = out;
  size_t done = 0;
  if (n >= minimum) o = Blocks(in, n, plusAsSpace, out, &done);
  return static_cast<size_t>(o - out) + UrlDecodeScalar(in + done, n - done, plusAsSpace, o);
}

}  // namespace

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
namespace {

// For eight input bytes with escape mask m (bit k: byte k is escaped), the
// shuffle that spreads the source [P0..P7, L0..L7] into the output (a plain
// byte or an escape's high digit P, its low digit L, zero where the "%" goes)
// and the "%" signs to OR in. Up to 24 bytes: two vectors each.
struct Spread {
  std::array<uint8_t, 32> shuffle;
  std::array<uint8_t, 32> percent;
  uint8_t length;
};
constexpr std::array<Spread, 256> kSpread = [] {
  std::array<Spread, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned pos = 0;
    for (auto& b : t[m].shuffle) b = 0x80;
    for (unsigned k = 0; k < 8; ++k) {
      if (m >> k & 1) t[m].percent[pos] = '%', t[m].shuffle[pos++] = 0x80;
      t[m].shuffle[pos++] = static_cast<uint8_t>(k);
      if (m >> k & 1) t[m].shuffle[pos++] = static_cast<uint8_t>(8 + k);
    }
    t[m].length = static_cast<uint8_t>(pos);
  }
  return t;
}();

// Byte classes by nibble: a byte stays as it is exactly when the entry of its
// low nibble and that of its high nibble share a bit (bit h for high nibble h,
// 2 to 7; bytes from 0x80 up have none). One low-nibble table per option.
constexpr uint8_t HighBit(unsigned high) { return high >= 2 && high <= 7 ? uint8_t(1u << high) : uint8_t(0); }
constexpr std::array<uint8_t, 16> kHighClass = [] {
  std::array<uint8_t, 16> t{};
  for (unsigned h = 0; h < 16; ++h) t[h] = HighBit(h);
  return t;
}();
constexpr std::array<std::array<uint8_t, 16>, 4> kLowClass = [] {
  std::array<std::array<uint8_t, 16>, 4> t{};
  for (unsigned mode = 0; mode < 4; ++mode)
    for (unsigned b = 0; b < 128; ++b) {
      const bool stays = IsUnreserved(b) || (b == ' ' && mode == 1) || (b == '+' && (mode == 0 || mode == 3));
      if (stays) t[mode][b & 15] = static_cast<uint8_t>(t[mode][b & 15] | HighBit(b >> 4));
    }
  return t;
}();

}  // namespace
#endif

#ifdef QZT_X86_PATHS
namespace {
QZT_BEGIN_LEVEL(ssse3)
inline __m128i Is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline uint8_t* SpreadHalf(__m128i source, unsigned mask, uint8_t* o) {
  const Spread& s = kSpread[mask];
  Store(o, _mm_or_si128(_mm_shuffle_epi8(source, Load(s.shuffle.data())), Load(s.percent.data())));
  Store(o + 16, _mm_or_si128(_mm_shuffle_epi8(source, Load(s.shuffle.data() + 16)), Load(s.percent.data() + 16)));
  return o + s.length;
}

// Encodes whole blocks while at least 32 input bytes remain (each half-block
// stores 32 bytes where at least 24 more output bytes follow, so the stores
// end at most kUrlEncodeSpare bytes past the encoded length); sets
// *done to the bytes consumed and returns the output end.
uint8_t* UrlEncodeBlocks(const uint8_t* in, size_t n, int64_t options, uint8_t* o, size_t* done) {
  const unsigned mode = static_cast<unsigned>(options & 3);
  const __m128i lowClass = Load(kLowClass[mode].data());
  const __m128i highClass = Load(kHighClass.data());
  const __m128i digits = Load(kHexDigits);
  // Option 1 writes a space as "+": 0x20 XOR 0x0B.
  const __m128i spaceToPlus = _mm_set1_epi8(mode == 1 ? ' ' ^ '+' : 0);
  const __m128i low4 = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= n; i += 16) {
    const __m128i v = Load(in + i);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
    const __m128i low = _mm_and_si128(v, low4);
    const __m128i escapedBytes = _mm_cmpeq_epi8(
        _mm_and_si128(_mm_shuffle_epi8(lowClass, low), _mm_shuffle_epi8(highClass, high)), _mm_setzero_si128());
    const __m128i stays = _mm_xor_si128(v, _mm_and_si128(Is(v, ' '), spaceToPlus));
    const __m128i p = Select(escapedBytes, _mm_shuffle_epi8(digits, high), stays);
    const __m128i l = _mm_shuffle_epi8(digits, low);
    const unsigned escaped = static_cast<unsigned>(_mm_movemask_epi8(escapedBytes));
    o = SpreadHalf(_mm_unpacklo_epi64(p, l), escaped & 0xFF, o);
    o = SpreadHalf(_mm_unpackhi_epi64(p, l), escaped >> 8, o);
  }
  *done = i;
  return o;
}

// The sixteen bits of m as a byte mask, bit k to byte k.
inline __m128i ByteMask(unsigned m) {
  const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(m)),
                                          _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
}

// Decodes whole blocks while at least 48 input bytes remain (each block reads
// the digit values of the next one, and writes at most 24 bytes from an
// output that never runs ahead of the input); sets *done to the input bytes
// consumed, including the digits of an escape that began in the last block,
// and returns the output end.
uint8_t* UrlDecodeBlocks(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* o, size_t* done) {
  const __m128i plusMask = _mm_set1_epi8(plusAsSpace ? -1 : 0);
  unsigned carry = 0;  // bytes 0 and 1 of this block are digits of the last block's escape
  size_t i = 0;
  __m128i next = HexValuesOf(Load(in + 1));  // digit values of bytes i + 1 to i + 16
  for (; i + 48 <= n; i += 16) {
    const __m128i afterOne = next;
    next = HexValuesOf(Load(in + i + 17));
    const __m128i v = Load(in + i);
    const __m128i plain = Select(_mm_and_si128(Is(v, '+'), plusMask), _mm_set1_epi8(' '), v);
    const unsigned percents = static_cast<unsigned>(_mm_movemask_epi8(Is(v, '%')));
    if ((percents | carry) == 0) {
      Store(o, plain);
      o += 16;
      continue;
    }
    // Escapes start at each "%" that is not a digit of an earlier escape.
    const unsigned starts = EscapeStarts<2>(percents, carry);
    const unsigned digits = (starts << 1) | (starts << 2);
    const __m128i afterTwo = _mm_alignr_epi8(next, afterOne, 1);
    const __m128i value = _mm_or_si128(_mm_slli_epi16(afterOne, 4), afterTwo);
    const __m128i bytes = Select(ByteMask(starts), value, plain);
    const unsigned keep = ~(digits | carry) & 0xFFFF;
    carry = digits >> 16;
    const Pack& first = kPack[keep & 0xFF];
    const Pack& second = kPack[keep >> 8];
    Store(o, _mm_shuffle_epi8(bytes, Load(first.shuffle.data())));
    o += first.length;
    Store(o, _mm_shuffle_epi8(bytes, _mm_add_epi8(Load(second.shuffle.data()), _mm_set1_epi8(8))));
    o += second.length;
  }
  *done = i + static_cast<size_t>((carry & 1) + (carry >> 1));
  return o;
}

constexpr UrlEncodeFn* Encode = UrlEncodeWith<32, UrlEncodeBlocks>;
constexpr UrlDecodeFn* Decode = UrlDecodeWith<48, UrlDecodeBlocks>;
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512vbmi2)
// The 64-bit form of the decoder's block step, for processors that can pack
// bytes by a mask in one instruction. Same rules as UrlDecodeBlocks: whole
// blocks while at least 80 input bytes remain (reads reach 66 bytes ahead,
// writes 64 bytes from an output that never runs ahead of the input).
uint8_t* UrlDecodeBlocks64(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* o, size_t* done) {
  uint64_t carry = 0;  // bytes 0 and 1 of this block are digits of the last block's escape
  size_t i = 0;
  for (; i + 80 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const __mmask64 plus = plusAsSpace ? _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('+')) : 0;
    const __m512i plain = _mm512_mask_blend_epi8(plus, v, _mm512_set1_epi8(' '));
    const uint64_t percents = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('%'));
    if ((percents | carry) == 0) {
      _mm512_storeu_si512(o, plain);
      o += 64;
      continue;
    }
    const uint64_t starts = EscapeStarts<2>(percents, carry);
    const uint64_t digits = (starts << 1) | (starts << 2);
    const __m512i value = _mm512_or_si512(_mm512_slli_epi16(HexValuesOf(_mm512_loadu_si512(in + i + 1)), 4),
                                          HexValuesOf(_mm512_loadu_si512(in + i + 2)));
    const __m512i bytes = _mm512_mask_blend_epi8(starts, plain, value);
    const uint64_t keep = ~(digits | carry);
    carry = (starts >> 62 & 1) | (starts >> 63) * 3;  // digits that fall into the next block
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, bytes));
    o += _mm_popcnt_u64(keep);
  }
  *done = i + static_cast<size_t>((carry & 1) + (carry >> 1));
  return o;
}
constexpr UrlDecodeFn* Decode = UrlDecodeWith<80, UrlDecodeBlocks64>;
QZT_END_LEVEL
}  // namespace
#endif

#ifdef QZT_ARM64_PATHS
namespace {
QZT_BEGIN_LEVEL(neon)

inline uint8_t* SpreadHalfNeon(uint8x16_t source, unsigned mask, uint8_t* o) {
  const Spread& s = kSpread[mask];
  vst1q_u8(o, vorrq_u8(vqtbl1q_u8(source, vld1q_u8(s.shuffle.data())), vld1q_u8(s.percent.data())));
  vst1q_u8(o + 16, vorrq_u8(vqtbl1q_u8(source, vld1q_u8(s.shuffle.data() + 16)), vld1q_u8(s.percent.data() + 16)));
  return o + s.length;
}

// The encoder's block step of the SSSE3 path, with the same bounds: whole
// blocks while at least 32 input bytes remain, stores ending at most
// kUrlEncodeSpare bytes past the encoded length.
uint8_t* UrlEncodeBlocksNeon(const uint8_t* in, size_t n, int64_t options, uint8_t* o, size_t* done) {
  const unsigned mode = static_cast<unsigned>(options & 3);
  const uint8x16_t lowClass = vld1q_u8(kLowClass[mode].data());
  const uint8x16_t highClass = vld1q_u8(kHighClass.data());
  // Option 1 writes a space as "+": 0x20 XOR 0x0B.
  const uint8x16_t spaceToPlus = vdupq_n_u8(mode == 1 ? ' ' ^ '+' : 0);
  size_t i = 0;
  for (; i + 32 <= n; i += 16) {
    const uint8x16_t v = vld1q_u8(in + i);
    const uint8x16_t high = vshrq_n_u8(v, 4);
    const uint8x16_t low = vandq_u8(v, vdupq_n_u8(0x0F));
    const uint8x16_t stayingBytes = vtstq_u8(vqtbl1q_u8(lowClass, low), vqtbl1q_u8(highClass, high));
    const uint8x16_t stays = veorq_u8(v, vandq_u8(vceqq_u8(v, vdupq_n_u8(' ')), spaceToPlus));
    const uint8x16_t p = vbslq_u8(stayingBytes, stays, HexDigitsOf(high));
    const uint8x16_t l = HexDigitsOf(low);
    const unsigned escaped = ~BitMask16(stayingBytes) & 0xFFFF;
    o = SpreadHalfNeon(vcombine_u8(vget_low_u8(p), vget_low_u8(l)), escaped & 0xFF, o);
    o = SpreadHalfNeon(vcombine_u8(vget_high_u8(p), vget_high_u8(l)), escaped >> 8, o);
  }
  *done = i;
  return o;
}

// The decoder's block step of the SSSE3 path, with the same bounds: whole
// blocks while at least 48 input bytes remain; *done counts the digits of an
// escape that began in the last block.
uint8_t* UrlDecodeBlocksNeon(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* o, size_t* done) {
  const uint8x16_t plusMask = vdupq_n_u8(plusAsSpace ? 0xFF : 0);
  unsigned carry = 0;  // bytes 0 and 1 of this block are digits of the last block's escape
  size_t i = 0;
  uint8x16_t next = HexValuesOf(vld1q_u8(in + 1));  // digit values of bytes i + 1 to i + 16
  for (; i + 48 <= n; i += 16) {
    const uint8x16_t afterOne = next;
    next = HexValuesOf(vld1q_u8(in + i + 17));
    const uint8x16_t v = vld1q_u8(in + i);
    const uint8x16_t plain = vbslq_u8(vandq_u8(vceqq_u8(v, vdupq_n_u8('+')), plusMask), vdupq_n_u8(' '), v);
    const unsigned percents = BitMask16(vceqq_u8(v, vdupq_n_u8('%')));
    if ((percents | carry) == 0) {
      vst1q_u8(o, plain);
      o += 16;
      continue;
    }
    const unsigned starts = EscapeStarts<2>(percents, carry);
    const unsigned digits = (starts << 1) | (starts << 2);
    const uint8x16_t value = vorrq_u8(vshlq_n_u8(afterOne, 4), vextq_u8(afterOne, next, 1));
    const uint8x16_t bytes = vbslq_u8(BytesOfMask16(starts), value, plain);
    const unsigned keep = ~(digits | carry) & 0xFFFF;
    carry = digits >> 16;
    const Pack& first = kPack[keep & 0xFF];
    const Pack& second = kPack[keep >> 8];
    vst1q_u8(o, vqtbl1q_u8(bytes, vld1q_u8(first.shuffle.data())));
    o += first.length;
    vst1q_u8(o, vqtbl1q_u8(bytes, vaddq_u8(vld1q_u8(second.shuffle.data()), vdupq_n_u8(8))));
    o += second.length;
  }
  *done = i + static_cast<size_t>((carry & 1) + (carry >> 1));
  return o;
}
constexpr UrlEncodeFn* Encode = UrlEncodeWith<32, UrlEncodeBlocksNeon>;
constexpr UrlDecodeFn* Decode = UrlDecodeWith<48, UrlDecodeBlocksNeon>;
QZT_END_LEVEL
}  // namespace
#endif

namespace {
constexpr KernelPath<UrlEncodeFn> kEncodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(ssse3, Encode),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH(neon, Encode),
#endif
    QZT_PLAIN_PATH(UrlEncodeScalar)};
constexpr KernelPath<UrlDecodeFn> kDecodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512vbmi2, Decode),
    QZT_PATH(ssse3, Decode),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH(neon, Decode),
#endif
    QZT_PLAIN_PATH(UrlDecodeScalar)};
}  // namespace

constinit const KernelPaths<UrlEncodeFn> kUrlEncodePaths{"url_encode", kEncodeList};
constinit const KernelPaths<UrlDecodeFn> kUrlDecodePaths{"url_decode", kDecodeList};

size_t UrlEncode(const uint8_t* in, size_t n, int64_t options, uint8_t* out) {
  return kUrlEncodePaths(in, n, options, out);
}

size_t UrlDecode(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out) {
  return kUrlDecodePaths(in, n, plusAsSpace, out);
}

}  // namespace qzt
