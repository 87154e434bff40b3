// URL encoding: a per-byte table of pieces for the encoder, one forward scan
// for the decoder. Both work on raw bytes whatever the string's encoding. On
// x86-64 processors with SSSE3 both take sixteen bytes a step: the encoder
// spreads each half-block through a byte shuffle chosen by its escape mask,
// the decoder packs each half-block through a shuffle chosen by the bytes it
// keeps. The plain loops do the rest and define the results.
#include "encodings/url.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <tmmintrin.h>
#endif

#include "encodings/hex_digits.h"
#include "plugin/heap_buffer.h"
#include "plugin/methods.h"
#include "plugin/host_strings.h"
#include "text/views.h"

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

#if defined(QZT_SSE2) && (defined(__GNUC__) || defined(__clang__))
#define QZT_SSSE3 1
namespace {

bool HasSsse3() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return yes;
}

// For eight input bytes with escape mask m (bit k: byte k is escaped), the
// shuffle that spreads the source [P0..P7, L0..L7] into the output: a
// plain byte or escape's high digit P, its low digit L, and a zero where the
// "%" goes (no other output byte is ever zero). Up to 24 bytes: two vectors.
struct Spread {
  std::array<uint8_t, 32> shuffle;
  uint8_t length;
};
constexpr std::array<Spread, 256> kSpread = [] {
  std::array<Spread, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned pos = 0;
    for (auto& b : t[m].shuffle) b = 0x80;
    for (unsigned k = 0; k < 8; ++k) {
      if (m >> k & 1) t[m].shuffle[pos++] = 0x80;
      t[m].shuffle[pos++] = static_cast<uint8_t>(k);
      if (m >> k & 1) t[m].shuffle[pos++] = static_cast<uint8_t>(8 + k);
    }
    t[m].length = static_cast<uint8_t>(pos);
  }
  return t;
}();

// For eight bytes with keep mask m, the shuffle that packs the kept bytes to
// the front, and their count.
struct Pack {
  std::array<uint8_t, 16> shuffle;
  uint8_t length;
};
constexpr std::array<Pack, 256> kPack = [] {
  std::array<Pack, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned pos = 0;
    for (auto& b : t[m].shuffle) b = 0x80;
    for (unsigned k = 0; k < 8; ++k)
      if (m >> k & 1) t[m].shuffle[pos++] = static_cast<uint8_t>(k);
    t[m].length = static_cast<uint8_t>(pos);
  }
  return t;
}();

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i Between(__m128i v, char low, char high) {  // low < v < high, signed
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(low)), _mm_cmplt_epi8(v, _mm_set1_epi8(high)));
}
inline __m128i Is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

__attribute__((target("ssse3"))) inline uint8_t* SpreadHalf(__m128i source, unsigned mask, uint8_t* o) {
  const Spread& s = kSpread[mask];
  const __m128i percent = _mm_set1_epi8('%'), zero = _mm_setzero_si128();
  __m128i a = _mm_shuffle_epi8(source, Load(s.shuffle.data()));
  __m128i b = _mm_shuffle_epi8(source, Load(s.shuffle.data() + 16));
  Store(o, _mm_or_si128(a, _mm_and_si128(_mm_cmpeq_epi8(a, zero), percent)));
  Store(o + 16, _mm_or_si128(b, _mm_and_si128(_mm_cmpeq_epi8(b, zero), percent)));
  return o + s.length;
}

// Encodes whole blocks while at least 32 input bytes remain (the stores run
// at most 32 bytes past the output so far, which stays inside 3n + 1); sets
// *done to the bytes consumed and returns the output end.
__attribute__((target("ssse3"))) uint8_t* UrlEncodeBlocks(const uint8_t* in, size_t n, int64_t options, uint8_t* o,
                                                          size_t* done) {
  const unsigned mode = static_cast<unsigned>(options & 3);
  const __m128i spaceAsPlus = _mm_set1_epi8(mode == 1 ? -1 : 0);
  const __m128i plusStays = _mm_set1_epi8(mode == 1 || mode == 2 ? 0 : -1);
  size_t i = 0;
  for (; i + 32 <= n; i += 16) {
    const __m128i v = Load(in + i);
    const __m128i space = _mm_and_si128(Is(v, ' '), spaceAsPlus);
    const __m128i plain = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(Between(v, '/', ':'), Between(v, '?', '[')),  // digits; "@" and capitals
                     _mm_or_si128(Between(v, '`', '{'), Between(v, ',', '/'))),  // small letters; "-" and "."
        _mm_or_si128(_mm_or_si128(Is(v, '!'), Is(v, '*')),
                     _mm_or_si128(Is(v, '_'), _mm_or_si128(space, _mm_and_si128(Is(v, '+'), plusStays)))));
    const __m128i value = Select(space, _mm_set1_epi8('+'), v);
    const unsigned escaped = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFF;
    if (escaped == 0) {
      Store(o, value);
      o += 16;
      continue;
    }
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i high = HexDigitsOf(_mm_and_si128(_mm_srli_epi16(v, 4), low4));
    const __m128i low = HexDigitsOf(_mm_and_si128(v, low4));
    const __m128i p = Select(plain, value, high);
    o = SpreadHalf(_mm_unpacklo_epi64(p, low), escaped & 0xFF, o);
    o = SpreadHalf(_mm_unpackhi_epi64(p, low), escaped >> 8, o);
  }
  *done = i;
  return o;
}

// The sixteen bits of m as a byte mask, bit k to byte k.
__attribute__((target("ssse3"))) inline __m128i ByteMask(unsigned m) {
  const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(m)),
                                          _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
}

// Decodes whole blocks while at least 32 input bytes remain (each block reads
// 18 bytes and writes at most 24 bytes from an output that never runs ahead of
// the input); sets *done to the input bytes consumed, including the digits of
// an escape that began in the last block, and returns the output end.
__attribute__((target("ssse3"))) uint8_t* UrlDecodeBlocks(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* o,
                                                          size_t* done) {
  const __m128i plusMask = _mm_set1_epi8(plusAsSpace ? -1 : 0);
  unsigned carry = 0;  // bytes 0 and 1 of this block are digits of the last block's escape
  size_t i = 0;
  for (; i + 32 <= n; i += 16) {
    const __m128i v = Load(in + i);
    const __m128i plain = Select(_mm_and_si128(Is(v, '+'), plusMask), _mm_set1_epi8(' '), v);
    const unsigned percents = static_cast<unsigned>(_mm_movemask_epi8(Is(v, '%')));
    if ((percents | carry) == 0) {
      Store(o, plain);
      o += 16;
      continue;
    }
    // Escapes start at each "%" that is not a digit of an earlier escape.
    unsigned starts = percents & ~carry;
    unsigned digits = (starts << 1) | (starts << 2);
    if (digits & starts) {
      starts = 0;
      unsigned taken = carry;
      for (unsigned k = 0; k < 16; ++k)
        if ((percents & ~taken) >> k & 1) {
          starts |= 1u << k;
          taken |= 3u << (k + 1);
        }
      digits = (starts << 1) | (starts << 2);
    }
    const __m128i value =
        _mm_or_si128(_mm_slli_epi16(HexValuesOf(Load(in + i + 1)), 4), HexValuesOf(Load(in + i + 2)));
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

}  // namespace
#endif

size_t UrlEncode(const uint8_t* in, size_t n, int64_t options, uint8_t* out) {
  uint8_t* o = out;
  size_t done = 0;
#ifdef QZT_SSSE3
  if (n >= 32 && HasSsse3()) o = UrlEncodeBlocks(in, n, options, out, &done);
#endif
  return static_cast<size_t>(o - out) + UrlEncodeScalar(in + done, n - done, options, o);
}

size_t UrlDecode(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out) {
  uint8_t* o = out;
  size_t done = 0;
#ifdef QZT_SSSE3
  if (n >= 32 && HasSsse3()) o = UrlDecodeBlocks(in, n, plusAsSpace, out, &done);
#endif
  return static_cast<size_t>(o - out) + UrlDecodeScalar(in + done, n - done, plusAsSpace, o);
}

REALstring EncodingToURL2(REALstring s, int64_t options) {
  if (!s) return nullptr;
  rbData input(s);
  HeapBuffer<> out(3 * input.size() + 10);
  if (!out.ok()) return nullptr;
  const size_t n = UrlEncode(input.data(), input.size(), options, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kASCII);
}

REALstring EncodingToURL1(REALstring s) { return EncodingToURL2(s, 0); }

REALstring DecodingToURL2(REALstring s, int64_t options) {
  if (!s) return nullptr;
  rbData input(s);
  if (input.length() < 1) return nullptr;
  HeapBuffer<> out(input.size());
  if (!out.ok()) return nullptr;
  const size_t n = UrlDecode(input.data(), input.size(), options & 1, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

REALstring DecodingToURL1(REALstring s) { return DecodingToURL2(s, 0); }
