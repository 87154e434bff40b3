// HTML encoding: a piece table for ASCII, the entity index for the rest, so a
// non-ASCII letter costs one index load and a decimal conversion. On x86-64
// and arm64 blocks of sixteen ASCII code points go without a branch per code
// point, and with AVX-512 they are spread by byte permutes, and runs of five-digit
// references (most of the BMP above U+270F, CJK included, none of which has an
// entity name) go sixteen at a step.
#include "markup/html_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <new>

#include "markup/code_point_blocks.h"
#include "markup/entity_tables.h"
#include "markup/markup_text.h"

namespace qzt {

namespace {

// What one code point appends, in a fixed-size slot so it is copied whole and
// the output pointer advances by the length.
template <size_t Size>
struct Piece {
  char bytes[Size - 1] = {};
  uint8_t length = 0;
};

template <size_t Size>
constexpr Piece<Size> Reference(const char* name) {
  Piece<Size> piece;
  piece.bytes[piece.length++] = '&';
  for (size_t k = 0; name[k] != 0; ++k) piece.bytes[piece.length++] = name[k];
  piece.bytes[piece.length++] = ';';
  return piece;
}

constexpr bool IsDroppedControl(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

using AsciiPieces = std::array<Piece<8>, 128>;
constexpr AsciiPieces MakeAsciiPieces(bool keepMarkup) {
  AsciiPieces pieces{};
  for (uint32_t c = 0; c < 128; ++c) {
    Piece<8>& piece = pieces[c];
    if (!keepMarkup && c == '\'') {
      piece = Reference<8>("#39");
    } else if (const char* name = LookupEntityNameByWalk(c, keepMarkup ? kFirstNonAsciiEntityRow : 0)) {
      piece = Reference<8>(name);
    } else if (!IsDroppedControl(c)) {
      piece.bytes[0] = static_cast<char>(c);
      piece.length = 1;
    }
  }
  return pieces;
}
constexpr AsciiPieces kAsciiPieces[2] = {MakeAsciiPieces(false), MakeAsciiPieces(true)};

// Above U+007F the start row makes no difference: every such entity lies past
// the markup rows.
static_assert(escapecodes[kFirstNonAsciiEntityRow - 1].code < 0x80 && escapecodes[kFirstNonAsciiEntityRow].code >= 0x80);
constexpr auto kEntityPieces = [] {
  std::array<Piece<12>, kEntityRows> pieces{};
  for (size_t r = 0; r < kEntityRows; ++r) pieces[r] = Reference<12>(escapecodes[r].name);
  return pieces;
}();

// The eight decimal digits of v < 10^8, leading zeros included, as ASCII in
// the memory order of a little-endian word: two lanes of four digits, split
// into pairs, split into digits, by multiplications instead of a division per
// digit. Each multiplier stands for a division that is exact in its range.
[[gnu::always_inline]] inline uint64_t EightDigits(uint32_t v) {
  const uint64_t quads = (v / 10000) | (uint64_t(v % 10000) << 32);
  const uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007FULL;  // x / 100 for x < 10^4
  const uint64_t pairs = ((quads - 100 * hundreds) << 16) | hundreds;
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;  // x / 10 for x < 100
  return (((pairs - 10 * tens) << 8) | tens) + 0x3030303030303030ULL;
}

// "&#" c in decimal ";" at p, returning the end. Writes up to 13 bytes.
// Always inlined: the block loops that call it are compiled for a level's
// target, and GCC does not inline a plain function into those by itself (a
// call per CJK code point made them a fifth slower).
[[gnu::always_inline]] inline char* WriteDecimalReference(char* p, uint32_t c) {
  p[0] = '&';
  p[1] = '#';
  if constexpr (std::endian::native == std::endian::little) {
    if (c < 10000000) {
      const unsigned digits = 1 + (c >= 10) + (c >= 100) + (c >= 1000) + (c >= 10000) + (c >= 100000) + (c >= 1000000);
      const uint64_t word = EightDigits(c) >> (8 * (8 - digits));
      std::memcpy(p + 2, &word, 8);
      p[2 + digits] = ';';
      return p + 3 + digits;
    }
  }
  char* end = std::to_chars(p + 2, p + 12, c).ptr;
  *end = ';';
  return end + 1;
}

// The same for c from 10000 to 99999: "&#ddddd;", one word.
[[gnu::always_inline]] inline char* WriteFiveDigitReference(char* p, uint32_t c) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t word = 0x3B00000000002326ULL | ((EightDigits(c) >> 24) << 16);  // "&#" ... ";"
    std::memcpy(p, &word, 8);
    return p + 8;
  }
  return WriteDecimalReference(p, c);
}

// A code point from U+0080 up by the rules, at p: its entity name or its
// decimal reference. Returns the end; writes up to 13 bytes ("&#4294967295;").
[[gnu::always_inline]] inline char* EncodeNonAscii(char32_t c, char* p) {
  if (const size_t row = EntityRowOf(c); row < kEntityRows) {
    std::memcpy(p, &kEntityPieces[row], sizeof kEntityPieces[row]);
    return p + kEntityPieces[row].length;
  }
  return WriteDecimalReference(p, static_cast<uint32_t>(c));
}

// An ASCII unit by its piece, stored whole (8 bytes).
[[gnu::always_inline]] inline char* EncodeAscii(uint32_t c, const AsciiPieces& ascii, char* p) {
  std::memcpy(p, &ascii[c], sizeof ascii[c]);
  return p + ascii[c].length;
}

// One code point by the rules, at p; returns the end. Slots are copied whole,
// so it writes up to 13 bytes whatever it appends.
inline char* EncodeOne(char32_t c, const AsciiPieces& ascii, char* p) {
  return c < 0x80 ? EncodeAscii(c, ascii, p) : EncodeNonAscii(c, p);
}

// The bytes an ASCII code point appends, by compares instead of a table
// load, so that a block of them is summed with vector instructions; the
// piece tables must agree (checked below).
constexpr uint32_t AsciiEncodedLength(uint32_t c, bool keepMarkup) {
  const uint32_t reference =
      keepMarkup ? 0 : 5 * (c == '"') + 4 * (c == '&') + 4 * (c == '\'') + 3 * (c == '<') + 3 * (c == '>');
  return 1 + reference - IsDroppedControl(c);
}
constexpr bool AsciiLengthsAgreeWithPieces() {
  for (int keepMarkup = 0; keepMarkup < 2; ++keepMarkup)
    for (uint32_t c = 0; c < 128; ++c)
      if (AsciiEncodedLength(c, keepMarkup) != kAsciiPieces[keepMarkup][c].length) return false;
  return true;
}
static_assert(AsciiLengthsAgreeWithPieces());

// The bytes EncodeNonAscii appends for c: its entity's, or "&#", the
// decimal digits and ";".
inline size_t NonAsciiEncodedLength(char32_t c) {
  if (const size_t row = EntityRowOf(c); row < kEntityRows) return kEntityPieces[row].length;
  const uint32_t v = static_cast<uint32_t>(c);
  return 6 + (v >= 1000) + (v >= 10000) + (v >= 100000) + (v >= 1000000) + (v >= 10000000) + (v >= 100000000) +
         (v >= 1000000000);  // "&#", at least three digits above U+007F, ";"
}
// The bytes EncodeOne appends for c.
inline size_t EncodedLength(char32_t c, const AsciiPieces& ascii) {
  return c < 0x80 ? ascii[c].length : NonAsciiEncodedLength(c);
}

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
// Sixteen ASCII code points through the piece table without a branch per
// code point: each piece one 8-byte word with its length in the top byte,
// stored whole. Returns the output end.
static_assert(sizeof(Piece<8>) == 8 && offsetof(Piece<8>, length) == 7, "an ASCII piece is one word, length on top");
static_assert(std::endian::native == std::endian::little, "the top byte of a piece read as a word is its length");
template <typename Unit>
inline char* AsciiBlock(const Unit* in, const AsciiPieces& ascii, char* o) {
  size_t used = 0;
  for (int k = 0; k < 16; ++k) {
    uint64_t piece;
    std::memcpy(&piece, &ascii[in[k]], 8);
    std::memcpy(o + used, &piece, 8);
    used += piece >> 56;
  }
  return o + used;
}
#endif

#ifdef QZT_X86_PATHS
// The piece of every code point up to the largest with an entity, per
// keepMarkup, in 16-byte slots: what EncodeOne writes, made from it on first
// use (entity names, "&#" references below U+2667, ASCII pieces).
struct ListedPieces {
  Piece<16> slots[2][kLargestEntityCode + 1];
};
// Static storage, filled once (thread-safe), so that no call allocates it.
const ListedPieces& ListedPieceTable() {
  static ListedPieces table;
  static const bool filled = [] {
    for (int keepMarkup = 0; keepMarkup < 2; ++keepMarkup)
      for (uint32_t c = 0; c <= kLargestEntityCode; ++c) {
        Piece<16>& slot = table.slots[keepMarkup][c];
        char piece[16] = {};
        slot.length = static_cast<uint8_t>(EncodeOne(c, kAsciiPieces[keepMarkup], piece) - piece);
        std::memcpy(slot.bytes, piece, slot.length);
      }
    return true;
  }();
  (void)filled;
  return table;
}

QZT_BEGIN_LEVEL(avx512bw)
// Sixteen code points at most kLargestEntityCode, each its slot copied
// whole: no branch per code point. Writes up to 16 bytes past the pieces.
bool ListedBlock(const char32_t* in, const Piece<16>* slots, char** o) {
  if (_mm512_cmpgt_epu32_mask(_mm512_loadu_si512(in), _mm512_set1_epi32(kLargestEntityCode)) != 0) return false;
  char* p = *o;
  for (int k = 0; k < 16; ++k) {
    const Piece<16>& slot = slots[in[k]];
    std::memcpy(p, &slot, 16);
    p += slot.length;
  }
  *o = p;
  return true;
}

// Digits of up to sixteen code points from 10000 to 99999 at once: each lane
// becomes the eight bytes "&#ddddd;". Divisions by constants are
// multiplications that are exact over the range (checked by the tests on
// every code point). Writes 128 bytes; returns the leading code points in
// range (at least one: in[0] is).
unsigned FiveDigitReferences(const char32_t* in, char* o) {
  const __m512i v = _mm512_loadu_si512(in);
  const __mmask16 inRange = _mm512_cmplt_epu32_mask(_mm512_sub_epi32(v, _mm512_set1_epi32(10000)),
                                                    _mm512_set1_epi32(90000));
  const __m512i ten4 = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(v, 4), _mm512_set1_epi32(6711)), 22);
  const __m512i below = _mm512_sub_epi32(v, _mm512_mullo_epi32(ten4, _mm512_set1_epi32(10000)));
  const __m512i hundreds = _mm512_srli_epi32(_mm512_mullo_epi32(below, _mm512_set1_epi32(5243)), 19);
  const __m512i ones = _mm512_sub_epi32(below, _mm512_mullo_epi32(hundreds, _mm512_set1_epi32(100)));
  // Two numbers below 100 per lane, one per 16-bit half, split into tens and ones.
  const __m512i pairs = _mm512_or_si512(hundreds, _mm512_slli_epi32(ones, 16));
  const __m512i tens = _mm512_srli_epi16(_mm512_mullo_epi16(pairs, _mm512_set1_epi16(103)), 10);
  const __m512i units = _mm512_sub_epi16(pairs, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
  const __m512i four = _mm512_add_epi32(_mm512_or_si512(tens, _mm512_slli_epi16(units, 8)),
                                        _mm512_set1_epi32(0x30303030));
  const __m512i first = _mm512_add_epi32(ten4, _mm512_set1_epi32('0'));
  const __m512i frame = _mm512_set1_epi64(0x3B00000000002326);  // "&#" ... ";"
  for (int half = 0; half < 2; ++half) {
    const __m512i f = _mm512_cvtepu32_epi64(half ? _mm512_extracti64x4_epi64(first, 1) : _mm512_castsi512_si256(first));
    const __m512i d = _mm512_cvtepu32_epi64(half ? _mm512_extracti64x4_epi64(four, 1) : _mm512_castsi512_si256(four));
    _mm512_storeu_si512(o + 64 * half,
                        _mm512_or_si512(frame, _mm512_or_si512(_mm512_slli_epi64(f, 16), _mm512_slli_epi64(d, 24))));
  }
  return static_cast<unsigned>(std::countr_one(static_cast<unsigned>(inRange)));
}
QZT_END_LEVEL

// Sixteen ASCII code points at once without a branch: each byte is widened
// to an 8-byte slot holding its piece (classes tell the pieces apart: 0 the
// byte itself, 1 to 5 a markup reference, 6 nothing), and the bytes of each
// slot below its piece's length are packed together. Needs AVX-512 VBMI for
// the byte permutes and VBMI2 for the packing.
struct SpreadTables {
  alignas(64) uint8_t classes[2][128];  // per keepMarkup: class * 8 of each ASCII byte
  alignas(64) uint8_t pieces[64];       // byte t of the piece of class k at 8 * k + t
  alignas(64) uint8_t lengths[64];      // length of the piece of class k at 8 * k
};
constexpr SpreadTables kSpread = [] {
  constexpr char kMarks[] = {'"', '&', '\'', '<', '>'};
  SpreadTables t{};
  for (uint8_t k = 0; k < 5; ++k) {
    const Piece<8>& piece = kAsciiPieces[0][static_cast<uint8_t>(kMarks[k])];
    for (uint8_t b = 0; b < piece.length; ++b) t.pieces[8 * (k + 1) + b] = static_cast<uint8_t>(piece.bytes[b]);
    t.lengths[8 * (k + 1)] = piece.length;
  }
  t.lengths[0] = 1;
  for (int keepMarkup = 0; keepMarkup < 2; ++keepMarkup)
    for (uint32_t c = 0; c < 128; ++c) {
      const Piece<8>& piece = kAsciiPieces[keepMarkup][c];
      uint8_t cls = piece.length == 0 ? 6 : 0;
      for (uint8_t k = 0; k < 5; ++k)
        if (!keepMarkup && c == static_cast<uint8_t>(kMarks[k])) cls = k + 1;
      t.classes[keepMarkup][c] = static_cast<uint8_t>(8 * cls);
    }
  return t;
}();

QZT_BEGIN_LEVEL(avx512vbmi2)
// Sixteen ASCII bytes, in the low lane of bytes.
char* SpreadAsciiBytes512(__m512i bytes, bool keepMarkup, char* o) {
  const __m512i classesLow = _mm512_load_si512(kSpread.classes[keepMarkup]);
  const __m512i classesHigh = _mm512_load_si512(kSpread.classes[keepMarkup] + 64);
  const __m512i pieces = _mm512_load_si512(kSpread.pieces);
  const __m512i lengths = _mm512_load_si512(kSpread.lengths);
  const __m512i slotByte = _mm512_set1_epi64(0x0706050403020100);
  constexpr long long kEach = 0x0101010101010101;
  for (int half = 0; half < 2; ++half) {
    // Byte 8k + t of spread is input byte 8 * half + k.
    const __m512i spread = _mm512_permutexvar_epi8(
        _mm512_add_epi8(_mm512_set_epi64(7 * kEach, 6 * kEach, 5 * kEach, 4 * kEach, 3 * kEach, 2 * kEach, kEach, 0),
                        _mm512_set1_epi8(static_cast<char>(8 * half))),
        bytes);
    const __m512i where = _mm512_permutex2var_epi8(classesLow, spread, classesHigh);
    const __m512i piece = _mm512_permutexvar_epi8(_mm512_add_epi8(where, slotByte), pieces);
    const __mmask64 keep = _mm512_cmplt_epu8_mask(slotByte, _mm512_permutexvar_epi8(where, lengths));
    const __mmask64 itself = _mm512_cmpeq_epi8_mask(where, _mm512_setzero_si512()) & 0x0101010101010101ULL;
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, _mm512_mask_blend_epi8(itself, piece, spread)));
    o += _mm_popcnt_u64(keep);
  }
  return o;
}
char* SpreadAscii512(const char32_t* in, bool keepMarkup, char* o) {
  return SpreadAsciiBytes512(_mm512_castsi128_si512(_mm512_cvtepi32_epi8(_mm512_loadu_si512(in))), keepMarkup, o);
}
char* SpreadAscii512(const uint8_t* in, bool keepMarkup, char* o) {
  return SpreadAsciiBytes512(_mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))), keepMarkup,
                             o);
}

QZT_END_LEVEL
#endif

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
// Sixteen ASCII code points or bytes: by the byte permutes with spread (the
// AVX-512 VBMI2 paths), else through the piece table.
template <bool spread, typename Unit>
[[gnu::always_inline]] inline char* AsciiSixteen(const Unit* in, bool keepMarkup, char* o) {
#ifdef QZT_X86_PATHS
  if constexpr (spread) return avx512vbmi2::SpreadAscii512(in, keepMarkup, o);
#endif
  return AsciiBlock(in, kAsciiPieces[keepMarkup], o);
}

// Whole steps while sixteen code points remain. A block of ASCII goes without
// a branch per code point: through SpreadAscii512 with spread, else through
// the piece table, each piece one 8-byte word with its length in the top byte,
// stored whole. (Storing blocks that need no change in one go costs more in
// mispredicted branches on text with markup than it saves.) A block with more
// than ASCII goes the plain way one code point at a time, except that with
// fiveDigits (the AVX-512 paths) a block of code points up to the largest with
// an entity goes through their slots without a branch each, and a run of
// five-digit references goes sixteen at a step. Sets *done to the code points
// consumed; returns the output end.
static_assert(kLargestEntityCode < 10000, "no five-digit code point has an entity name");
template <bool fiveDigits>
[[gnu::always_inline]] inline char* EncodeBlocks(const char32_t* in, size_t n, bool keepMarkup,
                                                 [[maybe_unused]] bool spread, char* o, size_t* done) {
  const AsciiPieces& ascii = kAsciiPieces[keepMarkup];
#ifdef QZT_X86_PATHS
  const Piece<16>* listed = fiveDigits ? ListedPieceTable().slots[keepMarkup] : nullptr;
#endif
  size_t i = 0;
  while (i + 16 <= n) {
    if (AllAsciiSixteen(in + i)) {
      o = fiveDigits && spread ? AsciiSixteen<true>(in + i, keepMarkup, o) : AsciiSixteen<false>(in + i, keepMarkup, o);
      i += 16;
      continue;
    }
#ifdef QZT_X86_PATHS
    if (fiveDigits && avx512bw::ListedBlock(in + i, listed, &o)) {
      i += 16;
      continue;
    }
#endif
    for (const size_t end = i + 16; i < end;) {
#ifdef QZT_X86_PATHS
      if (fiveDigits && in[i] - 10000u < 90000u && i + 16 <= n) {
        const unsigned references = avx512bw::FiveDigitReferences(in + i, o);
        o += 8 * references;
        i += references;
        break;
      }
#endif
      o = EncodeOne(in[i++], ascii, o);
    }
  }
  *done = i;
  return o;
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512bw)
char* EncodeBlocks512(const char32_t* in, size_t n, bool keepMarkup, char* o, size_t* done) {
  return EncodeBlocks<true>(in, n, keepMarkup, false, o, done);
}
QZT_END_LEVEL
QZT_BEGIN_LEVEL(avx512vbmi2)
char* EncodeBlocks512Vbmi(const char32_t* in, size_t n, bool keepMarkup, char* o, size_t* done) {
  return EncodeBlocks<true>(in, n, keepMarkup, true, o, done);
}
QZT_END_LEVEL
#endif

#if defined(QZT_X86_PATHS)
QZT_BEGIN_LEVEL(sse2)
#else
QZT_BEGIN_LEVEL(neon)
#endif
// Without the AVX-512 steps: a block of ASCII through the piece table, any
// other block one code point at a time.
char* EncodeBlocks16(const char32_t* in, size_t n, bool keepMarkup, char* o, size_t* done) {
  return EncodeBlocks<false>(in, n, keepMarkup, false, o, done);
}
QZT_END_LEVEL
#endif

// A block loop for the leading code points, the plain loop for the rest.
template <char* (*Blocks)(const char32_t*, size_t, bool, char*, size_t*)>
size_t HtmlEncodeWith(const char32_t* in, size_t n, int64_t options, char* out) {
  const bool keepMarkup = options & 1;
  char* o = out;
  size_t done = 0;
  if constexpr (Blocks != nullptr) o = Blocks(in, n, keepMarkup, out, &done);
  const AsciiPieces& ascii = kAsciiPieces[keepMarkup];
  for (size_t i = done; i < n; ++i) o = EncodeOne(in[i], ascii, o);
  return static_cast<size_t>(o - out);
}

uint64_t HtmlEncodedLengthPlain(const char32_t* in, size_t n, int64_t options) {
  const bool keepMarkup = options & 1;
  const AsciiPieces& ascii = kAsciiPieces[keepMarkup];
  uint64_t length = 0;
  size_t i = 0;
  // Blocks of sixteen ASCII code points are summed without a branch or a
  // table load per code point; other blocks go one code point at a time.
  for (; i + 16 <= n; i += 16) {
    uint32_t any = 0;
    for (size_t k = 0; k < 16; ++k) any |= static_cast<uint32_t>(in[i + k]);
    if (any < 0x80) {
      uint32_t sum = 0;
      for (size_t k = 0; k < 16; ++k) sum += AsciiEncodedLength(static_cast<uint32_t>(in[i + k]), keepMarkup);
      length += sum;
    } else {
      for (size_t k = 0; k < 16; ++k) length += EncodedLength(in[i + k], ascii);
    }
  }
  for (; i < n; ++i) length += EncodedLength(in[i], ascii);
  return length;
}

#ifdef QZT_X86_PATHS
// The encoded length of every code point up to the largest with an entity,
// per keepMarkup, with three bytes after the last so that a 4-byte gather at
// any of them stays inside. Made from EncodedLength on first use.
struct LengthsByCode {
  uint8_t bytes[2][kLargestEntityCode + 4];
};
const LengthsByCode& LengthTable() {
  static const LengthsByCode table = [] {
    LengthsByCode t{};
    for (int keepMarkup = 0; keepMarkup < 2; ++keepMarkup)
      for (uint32_t c = 0; c <= kLargestEntityCode; ++c)
        t.bytes[keepMarkup][c] = static_cast<uint8_t>(EncodedLength(c, kAsciiPieces[keepMarkup]));
    return t;
  }();
  return table;
}

QZT_BEGIN_LEVEL(avx512bw)
// Sixteen code points of any kind at a step: up to the largest with an entity
// their lengths are gathered from the table, past it they are "&#", the
// decimal digits and ";". The 32-bit lane sums (at most 13 a step) go into
// the 64-bit total every 2^20 steps.
uint64_t HtmlEncodedLength512(const char32_t* in, size_t n, int64_t options) {
  const uint8_t* table = LengthTable().bytes[options & 1];
  const __m512i largest = _mm512_set1_epi32(kLargestEntityCode);
  const __m512i one = _mm512_set1_epi32(1);
  constexpr uint32_t kPowersOfTen[] = {1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  uint64_t length = 0;
  size_t i = 0;
  while (n - i >= 16) {
    const size_t end = i + std::min<size_t>((n - i) & ~size_t{15}, size_t{16} << 20);
    __m512i sum = _mm512_setzero_si512();
    for (; i < end; i += 16) {
      const __m512i c = _mm512_loadu_si512(in + i);
      const __mmask16 listed = _mm512_cmple_epu32_mask(c, largest);
      const __m512i byTable = _mm512_and_si512(
          _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), listed, c, table, 1), _mm512_set1_epi32(0xFF));
      __m512i decimal = _mm512_set1_epi32(6);
      for (const uint32_t power : kPowersOfTen)
        decimal = _mm512_mask_add_epi32(decimal, _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(power)), decimal, one);
      sum = _mm512_add_epi32(sum, _mm512_mask_blend_epi32(listed, decimal, byTable));
    }
    length += static_cast<uint32_t>(_mm512_reduce_add_epi32(sum));
  }
  const AsciiPieces& ascii = kAsciiPieces[options & 1];
  for (; i < n; ++i) length += EncodedLength(in[i], ascii);
  return length;
}
QZT_END_LEVEL
#endif

// ------------------------------------------------------------- from UTF-8

// The code point of the sequence at in[i] and its length in bytes. For
// well-formed UTF-8 its decoding; for other bytes some value, the same in the
// count and the encoding, and no byte past n is read (a sequence cut by the
// end takes the bytes there are, a stray continuation byte is one of its own).
struct Sequence {
  char32_t c;
  size_t length;
};
[[gnu::always_inline]] inline Sequence DecodeSequence(const uint8_t* in, size_t i, size_t n) {
  const uint8_t lead = in[i];
  const size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  const size_t length = std::min(want, n - i);
  uint32_t c = want == 1 ? lead : lead & (0x7Fu >> want);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (in[i + k] & 0x3Fu);
  return {c, length};
}

// A whole three-byte sequence led by 0xE3 to 0xEF is a code point from U+3000
// to U+FFFF (CJK among them): no entity name, five digits, "&#ddddd;".
static_assert(kLargestEntityCode < 0x3000);
[[gnu::always_inline]] inline bool IsFiveDigitSequence(const uint8_t* in, size_t i, size_t n) {
  return in[i] - 0xE3u < 0x0Du && n - i >= 3;
}
[[gnu::always_inline]] inline uint32_t FiveDigitCodePoint(const uint8_t* p) {
  return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}
// The ASCII byte or the sequence at in[i] by the rules; advances i past it.
[[gnu::always_inline]] inline char* EncodeUtf8One(const uint8_t* in, size_t& i, size_t n, const AsciiPieces& ascii,
                                                  char* o) {
  if (in[i] < 0x80) return EncodeAscii(in[i++], ascii, o);
  if (IsFiveDigitSequence(in, i, n)) {
    const uint32_t c = FiveDigitCodePoint(in + i);
    i += 3;
    return WriteFiveDigitReference(o, c);
  }
  const Sequence s = DecodeSequence(in, i, n);
  i += s.length;
  return EncodeNonAscii(s.c, o);
}
[[gnu::always_inline]] inline size_t Utf8OneEncodedLength(const uint8_t* in, size_t& i, size_t n,
                                                          const AsciiPieces& ascii) {
  if (in[i] < 0x80) return ascii[in[i++]].length;
  if (IsFiveDigitSequence(in, i, n)) {
    i += 3;
    return 8;
  }
  const Sequence s = DecodeSequence(in, i, n);
  i += s.length;
  return NonAsciiEncodedLength(s.c);
}

// No character takes more than six bytes a byte of its UTF-8: "&quot;" for a
// byte, an entity name of at most eleven for two, "&#65535;" for three,
// "&#1114111;" for four.
constexpr size_t kMostPerUtf8Byte = 6;
static_assert(sizeof(kEntityPieces[0].bytes) <= 2 * kMostPerUtf8Byte);

// The count over UTF-8: a block loop for the leading bytes, the plain loop
// (a byte or a sequence at a time) for the rest.
constexpr ReferenceExtras kAsciiExtras[2] = {ExtrasOf(kAsciiPieces[0]), ExtrasOf(kAsciiPieces[1])};
template <uint64_t (*Blocks)(const uint8_t*, size_t, bool, size_t*)>
uint64_t HtmlUtf8EncodedLengthWith(const char* text, size_t n, int64_t options) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const bool keepMarkup = options & 1;
  uint64_t length = 0;
  size_t i = 0;
  if constexpr (Blocks != nullptr) length = Blocks(in, n, keepMarkup, &i);
  const AsciiPieces& ascii = kAsciiPieces[keepMarkup];
  while (i < n) length += Utf8OneEncodedLength(in, i, n, ascii);
  return length;
}

#define QZT_MARKUP_STEPS "markup/html_utf8_steps.inc"
#include "markup/markup_levels.inc"
#undef QZT_MARKUP_STEPS

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512vbmi2)
// The leading five-digit sequences of the 48 bytes at in (at most sixteen),
// each written "&#ddddd;" by the code-point encoder's digit step; 0 (and
// nothing written) when in does not start with one. Reads 64 bytes; writes
// 128.
size_t FiveDigitSequences512(const uint8_t* in, char** o) {
  const __m512i v = _mm512_loadu_si512(in);
  const size_t sequences = std::min<size_t>(16, avx512bw::LeadingFiveDigitSequences(v));
  if (sequences == 0) return 0;
  // Lane k: bytes 3k + 2, 3k + 1, 3k, 0 from the low byte up.
  alignas(64) static constexpr auto kOrder = [] {
    std::array<uint8_t, 64> order{};
    for (uint8_t k = 0; k < 16; ++k) {
      order[4 * k] = static_cast<uint8_t>(3 * k + 2);
      order[4 * k + 1] = static_cast<uint8_t>(3 * k + 1);
      order[4 * k + 2] = static_cast<uint8_t>(3 * k);
      order[4 * k + 3] = 63;
    }
    return order;
  }();
  const __m512i lanes = _mm512_permutexvar_epi8(_mm512_load_si512(kOrder.data()), v);
  // c = lead << 12 | second << 6 | third, from the 6-bit fields in place.
  const __m512i c = _mm512_or_si512(
      _mm512_or_si512(_mm512_and_si512(lanes, _mm512_set1_epi32(0x3F)),
                      _mm512_srli_epi32(_mm512_and_si512(lanes, _mm512_set1_epi32(0x3F00)), 2)),
      _mm512_srli_epi32(_mm512_and_si512(lanes, _mm512_set1_epi32(0x0F0000)), 4));
  alignas(64) char32_t codePoints[16];
  _mm512_store_si512(codePoints, c);
  avx512bw::FiveDigitReferences(codePoints, *o);
  *o += 8 * sequences;
  return sequences;
}
QZT_END_LEVEL
#endif

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
// Whole steps while sixteen bytes remain: sixteen ASCII bytes through the
// ASCII block steps (the byte permutes with spread), any other sixteen a
// sequence at a time, the last of which may end past them. Sets *done to the
// bytes consumed; returns the output end.
template <bool spread>
[[gnu::always_inline]] inline char* EncodeUtf8Blocks(const uint8_t* in, size_t n, bool keepMarkup, char* o,
                                                     size_t* done) {
  const AsciiPieces& ascii = kAsciiPieces[keepMarkup];
  size_t i = 0;
  while (i + 16 <= n) {
    if (AllAsciiBytes16(in + i)) {
      o = AsciiSixteen<spread>(in + i, keepMarkup, o);
      i += 16;
      continue;
    }
    for (const size_t end = i + 16; i < end;) {
#ifdef QZT_X86_PATHS
      // With AVX-512, up to sixteen five-digit sequences (CJK text) are
      // decoded and their digits made at a step.
      if constexpr (spread) {
        if (n - i >= 64 && IsFiveDigitSequence(in, i, n)) {
          if (const size_t sequences = avx512vbmi2::FiveDigitSequences512(in + i, &o)) {
            i += 3 * sequences;
            continue;
          }
        }
      }
#endif
      o = EncodeUtf8One(in, i, n, ascii, o);
    }
  }
  *done = i;
  return o;
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512vbmi2)
char* EncodeUtf8Blocks512Vbmi(const uint8_t* in, size_t n, bool keepMarkup, char* o, size_t* done) {
  return EncodeUtf8Blocks<true>(in, n, keepMarkup, o, done);
}
QZT_END_LEVEL
#endif

#if defined(QZT_X86_PATHS)
QZT_BEGIN_LEVEL(sse2)
#else
QZT_BEGIN_LEVEL(neon)
#endif
char* EncodeUtf8Blocks16(const uint8_t* in, size_t n, bool keepMarkup, char* o, size_t* done) {
  return EncodeUtf8Blocks<false>(in, n, keepMarkup, o, done);
}
QZT_END_LEVEL
#endif

// A block loop for the leading bytes, the plain loop for the rest.
template <char* (*Blocks)(const uint8_t*, size_t, bool, char*, size_t*)>
size_t HtmlEncodeUtf8With(const char* text, size_t n, int64_t options, char* out) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const bool keepMarkup = options & 1;
  char* o = out;
  size_t done = 0;
  if constexpr (Blocks != nullptr) o = Blocks(in, n, keepMarkup, out, &done);
  const AsciiPieces& ascii = kAsciiPieces[keepMarkup];
  for (size_t i = done; i < n;) o = EncodeUtf8One(in, i, n, ascii, o);
  return static_cast<size_t>(o - out);
}


constexpr KernelPath<HtmlUtf8EncodedLengthFn> kHtmlUtf8EncodedLengthList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512bw, HtmlUtf8EncodedLengthWith, HtmlUtf8LengthBlocks),
    QZT_PATH_OF(avx2, HtmlUtf8EncodedLengthWith, HtmlUtf8LengthBlocks),
    QZT_PATH_OF(sse2, HtmlUtf8EncodedLengthWith, HtmlUtf8LengthBlocks),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, HtmlUtf8EncodedLengthWith, HtmlUtf8LengthBlocks),
#endif
    QZT_PLAIN_PATH(HtmlUtf8EncodedLengthWith<nullptr>)};

constexpr KernelPath<HtmlEncodeUtf8Fn> kHtmlEncodeUtf8List[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512vbmi2, HtmlEncodeUtf8With, EncodeUtf8Blocks512Vbmi),
    QZT_PATH_OF(sse2, HtmlEncodeUtf8With, EncodeUtf8Blocks16),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, HtmlEncodeUtf8With, EncodeUtf8Blocks16),
#endif
    QZT_PLAIN_PATH(HtmlEncodeUtf8With<nullptr>)};

constexpr KernelPath<HtmlEncodedLengthFn> kHtmlEncodedLengthList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, HtmlEncodedLength512),
#endif
    QZT_PLAIN_PATH(HtmlEncodedLengthPlain)};

constexpr KernelPath<HtmlEncodeFn> kHtmlEncodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512vbmi2, HtmlEncodeWith, EncodeBlocks512Vbmi),
    QZT_PATH_OF(avx512bw, HtmlEncodeWith, EncodeBlocks512),
    QZT_PATH_OF(sse2, HtmlEncodeWith, EncodeBlocks16),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, HtmlEncodeWith, EncodeBlocks16),
#endif
    QZT_PLAIN_PATH(HtmlEncodeWith<nullptr>)};

}  // namespace

bool NeedsHtmlEncodingPlain(std::u32string_view text) {
  for (char32_t c : text)
    if (c > 0x7F || IsMarkupCharacter(c)) return true;
  return false;
}

bool NeedsHtmlEncoding(std::u32string_view text) {
  return AnyUnitMasked<16>(text.data(), text.size(),
                           [](uint32_t c) { return TrueMask<uint32_t>(c > 0x7F) | MarkupMask<uint32_t>(c); });
}

constinit const KernelPaths<HtmlEncodeFn> kHtmlEncodePaths{"html_encode", kHtmlEncodeList};
constinit const KernelPaths<HtmlEncodedLengthFn> kHtmlEncodedLengthPaths{"html_encoded_length",
                                                                         kHtmlEncodedLengthList};

constinit const KernelPaths<HtmlEncodeUtf8Fn> kHtmlEncodeUtf8Paths{"html_encode_utf8", kHtmlEncodeUtf8List};
constinit const KernelPaths<HtmlUtf8EncodedLengthFn> kHtmlUtf8EncodedLengthPaths{"html_utf8_encoded_length",
                                                                                 kHtmlUtf8EncodedLengthList};

bool NeedsHtmlEncoding(std::string_view utf8) {
  return AnyUnitMasked<64>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(),
                           [](uint8_t b) { return static_cast<uint8_t>(TrueMask<uint8_t>(b > 0x7F) | MarkupMask<uint8_t>(b)); });
}

uint64_t HtmlUtf8EncodedLength(const char* in, size_t n, int64_t options) {
  return kHtmlUtf8EncodedLengthPaths(in, n, options);
}

uint64_t HtmlEncodeUtf8Room(const char* in, size_t n, int64_t options) {
  return (n <= kHtmlShortUtf8 ? kMostPerUtf8Byte * n : HtmlUtf8EncodedLength(in, n, options)) + kHtmlEncodeSlack;
}

size_t HtmlEncodeUtf8Into(const char* in, size_t n, int64_t options, char* out) {
  return kHtmlEncodeUtf8Paths(in, n, options, out);
}

std::string HtmlEncodeUtf8(std::string_view utf8, int64_t options) {
  const uint64_t room = HtmlEncodeUtf8Room(utf8.data(), utf8.size(), options);
  return FilledString<std::string>(room > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(room), [&](char* out) {
    return HtmlEncodeUtf8Into(utf8.data(), utf8.size(), options, out);
  });
}

uint64_t HtmlEncodedLength(const char32_t* in, size_t n, int64_t options) {
  return kHtmlEncodedLengthPaths(in, n, options);
}

size_t HtmlEncodeInto(const char32_t* in, size_t n, int64_t options, char* out) {
  return kHtmlEncodePaths(in, n, options, out);
}

std::string HtmlEncode(std::u32string_view text, int64_t options) {
  const uint64_t length = HtmlEncodedLength(text.data(), text.size(), options);
  if (length > SIZE_MAX - kHtmlEncodeSlack) throw std::bad_alloc();
  return FilledString<std::string>(static_cast<size_t>(length) + kHtmlEncodeSlack, [&](char* out) {
    return HtmlEncodeInto(text.data(), text.size(), options, out);
  });
}

}  // namespace qzt
