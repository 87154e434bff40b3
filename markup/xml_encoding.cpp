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

// What one unit appends, in a fixed-size slot so that it is copied whole and
// the output pointer advances by the length: code points for the code-point
// encoder, bytes (one 8-byte word) for the UTF-8 one.
template <typename Unit>
struct Piece {
  Unit units[7] = {};
  uint8_t length = 0;
};

template <typename Unit>
constexpr Piece<Unit> Reference(const char* name) {
  Piece<Unit> piece;
  piece.units[piece.length++] = '&';
  for (size_t k = 0; name[k] != 0; ++k) piece.units[piece.length++] = static_cast<Unit>(name[k]);
  piece.units[piece.length++] = ';';
  return piece;
}

// Pieces for the units below Size: ASCII by the rules, from 0x80 up (bytes
// of multi-byte sequences) the unit itself.
template <typename Unit, size_t Size = 128>
using Pieces = std::array<Piece<Unit>, Size>;
template <typename Unit, size_t Size = 128>
constexpr Pieces<Unit, Size> MakePieces(bool namedApostrophe) {
  Pieces<Unit, Size> pieces{};
  for (uint32_t c = 0; c < Size; ++c) {
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') pieces[c] = {{static_cast<Unit>(c)}, 1};
  }
  pieces['"'] = Reference<Unit>(escapecodesXML[kXmlQuot].name);
  pieces['&'] = Reference<Unit>(escapecodesXML[kXmlAmp].name);
  pieces['\''] = namedApostrophe ? Reference<Unit>(escapecodesXML[kXmlApos].name) : Reference<Unit>("#39");
  pieces['<'] = Reference<Unit>(escapecodesXML[kXmlLt].name);
  pieces['>'] = Reference<Unit>(escapecodesXML[kXmlGt].name);
  return pieces;
}

constexpr Pieces<char32_t> kPieces[2] = {MakePieces<char32_t>(false), MakePieces<char32_t>(true)};
// The same pieces as bytes: markup references are ASCII.
using BytePieces = Pieces<char, 256>;
constexpr BytePieces kBytePieces[2] = {MakePieces<char, 256>(false), MakePieces<char, 256>(true)};
static_assert(sizeof(Piece<char>) == 8, "a byte piece is one word");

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
    for (uint32_t c = 0; c < 256; ++c)
      if ((c < 128 && EncodedLength(c, named) != kPieces[named][c].length) ||
          EncodedLength(c, named) != kBytePieces[named][c].length)
        return false;
  return true;
}
static_assert(LengthsAgreeWithPieces());

// The plain loop over UTF-8: each byte its piece, one word stored whole.
[[gnu::always_inline]] inline char* EncodeByte(uint8_t b, const BytePieces& pieces, char* p) {
  std::memcpy(p, &pieces[b], 8);
  return p + pieces[b].length;
}

// One code point by the rules, at p; returns the end. Slots are copied whole,
// so it writes up to 7 code points whatever it appends.
inline char32_t* EncodeOne(char32_t c, const Pieces<char32_t>& pieces, char32_t* p) {
  if (c >= 0x80) {
    *p = c;
    return p + 1;
  }
  std::memcpy(p, pieces[c].units, sizeof pieces[c].units);
  return p + pieces[c].length;
}

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
// Sixteen ASCII code points through the piece table without a branch per
// code point; returns the output end.
inline char32_t* AsciiBlock(const char32_t* in, const Pieces<char32_t>& pieces, char32_t* o) {
  size_t used = 0;
  for (int k = 0; k < 16; ++k) {
    const Piece<char32_t>& piece = pieces[in[k]];
    std::memcpy(o + used, piece.units, sizeof piece.units);
    used += piece.length;
  }
  return o + used;
}

#define QZT_MARKUP_STEPS "markup/xml_utf8_steps.inc"
#include "markup/markup_levels.inc"
#undef QZT_MARKUP_STEPS

#if defined(QZT_X86_PATHS)
QZT_BEGIN_LEVEL(sse2)
#else
QZT_BEGIN_LEVEL(neon)
#endif
// Whole steps while sixteen code points remain. A block of ASCII is spread
// through the piece table without a branch per code point; any other block is
// stored whole when nothing in it needs work (CJK text, say), else it goes the
// plain way. The tests that choose cost one prediction per block, which holds
// over runs of text of one kind. Sets *done to the code points consumed;
// returns the output end. The same loop for SSE2 and NEON, through the
// block helpers of each (markup/code_point_blocks.h).
char32_t* EncodeBlocks(const char32_t* in, size_t n, const Pieces<char32_t>& pieces, char32_t* o, size_t* done) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if (AllAsciiSixteen(in + i)) {
      o = AsciiBlock(in + i, pieces, o);
    } else if (ChangedBytes(NarrowSixteen(in + i)) == 0) {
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
template <char32_t* (*Blocks)(const char32_t*, size_t, const Pieces<char32_t>&, char32_t*, size_t*)>
size_t XmlEncodeWith(const char32_t* in, size_t n, int64_t options, char32_t* out) {
  const Pieces<char32_t>& pieces = kPieces[options & 1];
  char32_t* o = out;
  size_t done = 0;
  if constexpr (Blocks != nullptr) o = Blocks(in, n, pieces, out, &done);
  for (size_t i = done; i < n; ++i) o = EncodeOne(in[i], pieces, o);
  return static_cast<size_t>(o - out);
}

// The sum of the lengths, one unit at a time in the source; the compiler
// turns it into vector code of the width each path is compiled for. Units
// are code points, or UTF-8 bytes (unsigned), whose bytes from 0x80 up count
// one each as code points from U+0080 up do.
template <typename Unit>
[[gnu::always_inline]] inline uint64_t SumEncodedLengths(const Unit* in, size_t n, int64_t options) {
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

// The count over UTF-8: a block loop for the leading bytes (one byte a byte
// and each block's extras, by vector compares), the plain loop for the rest.
constexpr ReferenceExtras kByteExtras[2] = {ExtrasOf(kBytePieces[0]), ExtrasOf(kBytePieces[1])};
template <uint64_t (*Blocks)(const uint8_t*, size_t, const ReferenceExtras&, size_t*)>
uint64_t XmlUtf8EncodedLengthWith(const char* text, size_t n, int64_t options) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  size_t done = 0;
  uint64_t length = 0;
  if constexpr (Blocks != nullptr) length = Blocks(in, n, kByteExtras[options & 1], &done);
  return length + SumEncodedLengths(in + done, n - done, options);
}


// A block loop for the leading bytes, the plain loop for the rest.
template <char* (*Blocks)(const uint8_t*, size_t, const BytePieces&, char*, size_t*)>
size_t XmlEncodeUtf8With(const char* text, size_t n, int64_t options, char* out) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const BytePieces& pieces = kBytePieces[options & 1];
  char* o = out;
  size_t done = 0;
  if constexpr (Blocks != nullptr) o = Blocks(in, n, pieces, out, &done);
  for (size_t i = done; i < n; ++i) o = EncodeByte(in[i], pieces, o);
  return static_cast<size_t>(o - out);
}


constexpr KernelPath<XmlEncodedLengthFn> kXmlEncodedLengthList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, XmlEncodedLength512),
    QZT_PATH(avx2, XmlEncodedLengthAvx2),
#endif
    QZT_PLAIN_PATH(XmlEncodedLengthPlain)};

constexpr KernelPath<XmlUtf8EncodedLengthFn> kXmlUtf8EncodedLengthList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512bw, XmlUtf8EncodedLengthWith, XmlUtf8LengthBlocks),
    QZT_PATH_OF(avx2, XmlUtf8EncodedLengthWith, XmlUtf8LengthBlocks),
    QZT_PATH_OF(sse2, XmlUtf8EncodedLengthWith, XmlUtf8LengthBlocks),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, XmlUtf8EncodedLengthWith, XmlUtf8LengthBlocks),
#endif
    QZT_PLAIN_PATH(XmlUtf8EncodedLengthWith<nullptr>)};

constexpr KernelPath<XmlEncodeFn> kXmlEncodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(sse2, XmlEncodeWith, EncodeBlocks),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, XmlEncodeWith, EncodeBlocks),
#endif
    QZT_PLAIN_PATH(XmlEncodeWith<nullptr>)};

constexpr KernelPath<XmlEncodeUtf8Fn> kXmlEncodeUtf8List[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512bw, XmlEncodeUtf8With, XmlEncodeUtf8Blocks),
    QZT_PATH_OF(avx2, XmlEncodeUtf8With, XmlEncodeUtf8Blocks),
    QZT_PATH_OF(sse2, XmlEncodeUtf8With, XmlEncodeUtf8Blocks),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, XmlEncodeUtf8With, XmlEncodeUtf8Blocks),
#endif
    QZT_PLAIN_PATH(XmlEncodeUtf8With<nullptr>)};
}  // namespace

constinit const KernelPaths<XmlEncodeFn> kXmlEncodePaths{"xml_encode", kXmlEncodeList};
constinit const KernelPaths<XmlEncodedLengthFn> kXmlEncodedLengthPaths{"xml_encoded_length", kXmlEncodedLengthList};
constinit const KernelPaths<XmlEncodeUtf8Fn> kXmlEncodeUtf8Paths{"xml_encode_utf8", kXmlEncodeUtf8List};
constinit const KernelPaths<XmlUtf8EncodedLengthFn> kXmlUtf8EncodedLengthPaths{"xml_utf8_encoded_length",
                                                                               kXmlUtf8EncodedLengthList};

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

bool NeedsXmlEncoding(std::string_view utf8) {
  return AnyUnitMasked<64>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(),
                           [](uint8_t b) { return MarkupMask<uint8_t>(b); });
}

uint64_t XmlUtf8EncodedLength(const char* in, size_t n, int64_t options) {
  return kXmlUtf8EncodedLengthPaths(in, n, options);
}

size_t XmlEncodeUtf8Into(const char* in, size_t n, int64_t options, char* out) {
  return kXmlEncodeUtf8Paths(in, n, options, out);
}

std::string XmlEncodeUtf8(std::string_view utf8, int64_t options) {
  const uint64_t length = XmlUtf8EncodedLength(utf8.data(), utf8.size(), options);
  if (length > SIZE_MAX - kXmlEncodeUtf8Slack) throw std::bad_alloc();
  return FilledString<std::string>(static_cast<size_t>(length) + kXmlEncodeUtf8Slack, [&](char* out) {
    return XmlEncodeUtf8Into(utf8.data(), utf8.size(), options, out);
  });
}

}  // namespace qzt
