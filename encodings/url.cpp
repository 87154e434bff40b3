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

#include "chars/hex_digits.h"
#include "dispatch/cpu_features.h"
#include "encodings/byte_pack.h"
#include "encodings/escape_starts.h"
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
// the plain loop for the rest. Option is the encoder's options or the
// decoder's plus-as-space flag.
template <typename Option, size_t minimum, uint8_t* (*Blocks)(const uint8_t*, size_t, Option, uint8_t*, size_t*),
          size_t (*Plain)(const uint8_t*, size_t, Option, uint8_t*)>
size_t BlocksThenPlain(const uint8_t* in, size_t n, Option option, uint8_t* out) {
  uint8_t* o = out;
  size_t done = 0;
  if (n >= minimum) o = Blocks(in, n, option, out, &done);
  return static_cast<size_t>(o - out) + Plain(in + done, n - done, option, o);
}
template <size_t minimum, auto Blocks>
constexpr UrlEncodeFn* UrlEncodeWith = BlocksThenPlain<int64_t, minimum, Blocks, UrlEncodeScalar>;
template <size_t minimum, auto Blocks>
constexpr UrlDecodeFn* UrlDecodeWith = BlocksThenPlain<bool, minimum, Blocks, UrlDecodeScalar>;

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
#include "simd/sse.h"
using W = Sse;
#include "encodings/url_steps.inc"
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
#include "simd/neon.h"
using W = Neon;
#include "encodings/url_steps.inc"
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
