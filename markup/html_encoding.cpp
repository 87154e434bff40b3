// HTML encoding: a piece table for ASCII, the entity index for the rest, so a
// non-ASCII letter costs one index load and a decimal conversion.
#include "markup/html_encoding.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "markup/entity_tables.h"
#include "markup/markup_text.h"
#include "plugin/methods.h"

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

// Room for the longest piece: "&#4294967295;" is 13 bytes, slots are copied whole.
constexpr size_t kRoomPerCodePoint = 16;

// The eight decimal digits of v < 10^8, leading zeros included, as ASCII in
// the memory order of a little-endian word: two lanes of four digits, split
// into pairs, split into digits, by multiplications instead of a division per
// digit. Each multiplier stands for a division that is exact in its range.
uint64_t EightDigits(uint32_t v) {
  const uint64_t quads = (v / 10000) | (uint64_t(v % 10000) << 32);
  const uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007FULL;  // x / 100 for x < 10^4
  const uint64_t pairs = ((quads - 100 * hundreds) << 16) | hundreds;
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;  // x / 10 for x < 100
  return (((pairs - 10 * tens) << 8) | tens) + 0x3030303030303030ULL;
}

// "&#" c in decimal ";" at p, returning the end. Writes up to 13 bytes.
char* WriteDecimalReference(char* p, uint32_t c) {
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

std::string HtmlEncode(std::u32string_view text, int64_t options) {
  const bool keepMarkup = options & 1;
  const AsciiPieces& ascii = kAsciiPieces[keepMarkup];
  std::string out(4 * text.size() + 4096, '\0');
  size_t used = 0;
  for (const char32_t c : text) {
    if (out.size() - used < kRoomPerCodePoint) out.resize(2 * out.size());
    char* p = out.data() + used;
    if (c < 0x80) {
      std::memcpy(p, &ascii[c], sizeof ascii[c]);
      used += ascii[c].length;
    } else if (const size_t row = EntityRowOf(c); row < kEntityRows) {
      std::memcpy(p, &kEntityPieces[row], sizeof kEntityPieces[row]);
      used += kEntityPieces[row].length;
    } else {
      used = static_cast<size_t>(WriteDecimalReference(p, static_cast<uint32_t>(c)) - out.data());
    }
  }
  out.resize(used);
  return out;
}

REALstring EncodingToHTML(REALstring s, int64_t options) {
  return ConvertCodePoints(s, NeedsHtmlEncoding, [&](std::u32string_view text) {
    const std::string out = HtmlEncode(text, options);
    return REALBuildUnicodeString(out.data(), static_cast<int64_t>(out.size()), enc::kASCII);
  });
}
