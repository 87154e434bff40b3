// XML encoding: a piece table for the code points below U+0080, everything
// above is copied as it is.
#include "markup/xml_encoding.h"

#include <array>
#include <cstring>

#include "markup/entity_tables.h"
#include "markup/markup_text.h"
#include "plugin/methods.h"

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

constexpr size_t kRoomPerCodePoint = 8;  // slots of 7 code points are copied whole

}  // namespace

bool NeedsXmlEncodingPlain(std::u32string_view text) {
  for (char32_t c : text)
    if (IsMarkupCharacter(c)) return true;
  return false;
}

bool NeedsXmlEncoding(std::u32string_view text) {
  return AnyUnitMasked<16>(text.data(), text.size(), [](uint32_t c) { return MarkupMask<uint32_t>(c); });
}

std::u32string XmlEncode(std::u32string_view text, int64_t options) {
  const Pieces& pieces = kPieces[options & 1];
  std::u32string out(text.size() + 4096, U'\0');
  size_t used = 0;
  for (const char32_t c : text) {
    if (out.size() - used < kRoomPerCodePoint) out.resize(2 * out.size());
    char32_t* p = out.data() + used;
    if (c >= 0x80) {
      *p = c;
      ++used;
    } else {
      std::memcpy(p, pieces[c].codePoints, sizeof pieces[c].codePoints);
      used += pieces[c].length;
    }
  }
  out.resize(used);
  return out;
}

REALstring EncodingToXML(REALstring s, int64_t options) {
  return ConvertCodePoints(s, NeedsXmlEncoding,
                           [&](std::u32string_view text) { return BuildFromCodePoints(XmlEncode(text, options)); });
}
