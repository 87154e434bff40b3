// URL encoding: a per-byte table of pieces for the encoder, one forward scan
// for the decoder. Both work on raw bytes whatever the string's encoding.
#include "encodings/url.h"

#include <array>
#include <cstring>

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

size_t UrlEncode(const uint8_t* in, size_t n, int64_t options, uint8_t* out) {
  const PieceTable& table = kTables[options & 3];
  uint8_t* o = out;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t piece = table[in[i]];
    std::memcpy(o, &piece, 4);
    o += piece >> 24;
  }
  return static_cast<size_t>(o - out);
}

size_t UrlDecode(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out) {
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
