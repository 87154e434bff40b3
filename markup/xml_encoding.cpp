// XML encoding: a piece table for the code points below U+0080, everything
// above is copied as it is. On x86-64 and arm64 the text goes sixteen code
// points at a step, and blocks with nothing to change are copied whole.
#include "markup/xml_encoding.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "markup/code_point_blocks.h"
#include "markup/entity_tables.h"
#include "markup/markup_text.h"

namespace qzt {

namespace {

struct Piece {
  char32_t codePoints[7] = {};
  uint8_t length = 0;
};

constexpr Piece Reference(const char* name) {
  Piece piece;
  piece.codePoints[piece.length++] = '&';
  for (size_t k = 0; name[k] != 0; ++k) piece.codePoints[piece.length++] = static_cast<unsigned char>(name[k]);
  piece.codePoints[piece.length++] = ';';
  return piece;
}

using Pieces = std::array<Piece, 128>;
constexpr Pieces MakePieces(bool namedApostrophe) {
  Pieces pieces{};
  for (uint32_t c = 0; c < 128; ++c) {
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') pieces[c] = {{static_cast<char32_t>(c)}, 1};
  }
  pieces['"'] = Reference(escapecodesXML[kXmlQuot].name);
  pieces['&'] = Reference(escapecodesXML[kXmlAmp].name);
  pieces['\''] = namedApostrophe ? Reference(escapecodesXML[kXmlApos].name) : Reference("#39");
  pieces['<'] = Reference(escapecodesXML[kXmlLt].name);
  pieces['>'] = Reference(escapecodesXML[kXmlGt].name);
  return pieces;
}
constexpr Pieces kPieces[2] = {MakePieces(false), MakePieces(true)};

// The code points c appends, by compares instead of a table load, so that
// the length of a text is summed with vector instructions; the piece tables
// must agree (checked below).
constexpr uint32_t EncodedLength(uint32_t c, bool namedApostrophe) {
  const bool dropped = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
  return 1 + 5 * (c == '"') + 4 * (c == '&') + (namedApostrophe ? 5 : 4) * (c == '\'') + 3 * (c == '<') +
         3 * (c == '>') - dropped;
}
constexpr bool LengthsAgreeWithPieces() {
  for (int named = 0; named < 2; ++named)
    for (uint32_t c = 0; c < 128; ++c)
      if (EncodedLength(c, named) != kPieces[named][c].length) return false;
  return true;
}
static_assert(LengthsAgreeWithPieces());

// One code point by the rules, at p; returns the end. Slots are copied whole,
// so it writes up to 7 code points whatever it appends.
inline char32_t* EncodeOne(char32_t c, const Pieces& pieces, char32_t* p) {
  if (c >= 0x80) {
    *p = c;
    return p + 1;
  }
  std::memcpy(p, pieces[c].codePoints, sizeof pieces[c].codePoints);
  return p + pieces[c].length;
}

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
// Sixteen ASCII code points through the piece table without a branch per
// code point; returns the output end.
inline char32_t* AsciiBlock(const char32_t* in, const Pieces& pieces, char32_t* o) {
  size_t used = 0;
  for (int k = 0; k < 16; ++k) {
    const Piece& piece = pieces[in[k]];
    std::memcpy(o + used, piece.codePoints, sizeof piece.codePoints);
    used += piece.length;
  }
  return o + used;
}
#endif

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(sse2)
// Whole steps while sixteen code points remain. A block of ASCII is spread
// through the piece table without a branch per code point; any other block is
// stored whole when nothing in it needs work (CJK text, say), else it goes the
// plain way. The tests that choose cost one prediction per block, which holds
// over runs of text of one kind. Sets *done to the code points consumed;
// returns the output end.
char32_t* EncodeBlocks(const char32_t* in, size_t n, const Pieces& pieces, char32_t* o, size_t* done) {
  const __m128i high = _mm_set1_epi32(~0x7F);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i* v = reinterpret_cast<const __m128i*>(in + i);
    const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1);
    const __m128i c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, high), _mm_setzero_si128())) == 0xFFFF) {
      o = AsciiBlock(in + i, pieces, o);
    } else if (XmlSpecialBytes(NarrowSixteen(in + i)) == 0) {
      __m128i* w = reinterpret_cast<__m128i*>(o);
      _mm_storeu_si128(w, a);
      _mm_storeu_si128(w + 1, b);
      _mm_storeu_si128(w + 2, c);
      _mm_storeu_si128(w + 3, d);
      o += 16;
    } else {
      for (int k = 0; k < 16; ++k) o = EncodeOne(in[i + k], pieces, o);
    }
  }
  *done = i;
  return o;
}
QZT_END_LEVEL
#endif

#ifdef QZT_ARM64_PATHS
QZT_BEGIN_LEVEL(neon)
// The steps of the SSE2 path.
char32_t* EncodeBlocksNeon(const char32_t* in, size_t n, const Pieces& pieces, char32_t* o, size_t* done) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if (AllAsciiSixteen(in + i)) {
      o = AsciiBlock(in + i, pieces, o);
    } else if (XmlSpecialBytes(NarrowSixteen(in + i)) == 0) {
      std::memcpy(o, in + i, 16 * sizeof(char32_t));
      o += 16;
    } else {
      for (int k = 0; k < 16; ++k) o = EncodeOne(in[i + k], pieces, o);
    }
  }
  *done = i;
  return o;
}
QZT_END_LEVEL
#endif

}  // namespace

bool NeedsXmlEncodingPlain(std::u32string_view text) {
  for (char32_t c : text)
    if (IsMarkupCharacter(c)) return true;
  return false;
}

bool NeedsXmlEncoding(std::u32string_view text) {
  return AnyUnitMasked<16>(text.data(), text.size(), [](uint32_t c) { return MarkupMask<uint32_t>(c); });
}

namespace {
// A block loop for the leading code points, the plain loop for the rest.
template <char32_t* (*Blocks)(const char32_t*, size_t, const Pieces&, char32_t*, size_t*)>
size_t XmlEncodeWith(const char32_t* in, size_t n, int64_t options, char32_t* out) {
  const Pieces& pieces = kPieces[options & 1];
  char32_t* o = out;
  size_t done = 0;
  if constexpr (Blocks != nullptr) o = Blocks(in, n, pieces, out, &done);
  for (size_t i = done; i < n; ++i) o = EncodeOne(in[i], pieces, o);
  return static_cast<size_t>(o - out);
}

// The sum of the lengths, one code point at a time in the source; the
// compiler turns it into vector code of the width each path is compiled for.
[[gnu::always_inline]] inline uint64_t SumEncodedLengths(const char32_t* in, size_t n, int64_t options) {
  const bool namedApostrophe = options & 1;
  // Sums of up to 2^16 lengths of at most 6 fit 32 bits, which vectorize best.
  constexpr size_t kBlock = size_t{1} << 16;
  uint64_t length = 0;
  for (size_t at = 0; at < n; at += kBlock) {
    const size_t end = n - at < kBlock ? n : at + kBlock;
    uint32_t sum = 0;
    for (size_t i = at; i < end; ++i) sum += EncodedLength(static_cast<uint32_t>(in[i]), namedApostrophe);
    length += sum;
  }
  return length;
}
uint64_t XmlEncodedLengthPlain(const char32_t* in, size_t n, int64_t options) {
  return SumEncodedLengths(in, n, options);
}
#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512bw)
uint64_t XmlEncodedLength512(const char32_t* in, size_t n, int64_t options) {
  return SumEncodedLengths(in, n, options);
}
QZT_END_LEVEL
QZT_BEGIN_LEVEL(avx2)
uint64_t XmlEncodedLengthAvx2(const char32_t* in, size_t n, int64_t options) {
  return SumEncodedLengths(in, n, options);
}
QZT_END_LEVEL
#endif

constexpr KernelPath<XmlEncodedLengthFn> kXmlEncodedLengthList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, XmlEncodedLength512),
    QZT_PATH(avx2, XmlEncodedLengthAvx2),
#endif
    QZT_PLAIN_PATH(XmlEncodedLengthPlain)};

constexpr KernelPath<XmlEncodeFn> kXmlEncodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(sse2, XmlEncodeWith, EncodeBlocks),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, XmlEncodeWith, EncodeBlocksNeon),
#endif
    QZT_PLAIN_PATH(XmlEncodeWith<nullptr>)};
}  // namespace

constinit const KernelPaths<XmlEncodeFn> kXmlEncodePaths{"xml_encode", kXmlEncodeList};
constinit const KernelPaths<XmlEncodedLengthFn> kXmlEncodedLengthPaths{"xml_encoded_length", kXmlEncodedLengthList};

uint64_t XmlEncodedLength(const char32_t* in, size_t n, int64_t options) {
  return kXmlEncodedLengthPaths(in, n, options);
}

size_t XmlEncodeInto(const char32_t* in, size_t n, int64_t options, char32_t* out) {
  return kXmlEncodePaths(in, n, options, out);
}

std::u32string XmlEncode(std::u32string_view text, int64_t options) {
  const uint64_t length = XmlEncodedLength(text.data(), text.size(), options);
  if (length > SIZE_MAX - kXmlEncodeSlack) throw std::bad_alloc();
  return FilledString<std::u32string>(static_cast<size_t>(length) + kXmlEncodeSlack, [&](char32_t* out) {
    return XmlEncodeInto(text.data(), text.size(), options, out);
  });
}

}  // namespace qzt
