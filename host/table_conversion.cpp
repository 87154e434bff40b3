// Exact conversion by tables of our own: the source is decoded to code points,
// refusing every illegal, truncated or unmapped unit, and each code point is
// encoded into the target, refusing one the target lacks. The single-byte
// tables give each byte's code point from 0x80 up (below 0x80 every set here
// is ASCII), in rows of eight as the published mappings list them.
#include <cstring>
#include <iterator>

#include "host/text_conversion.h"
#include "plugin/host_abi.h"

namespace qzthost {
namespace {

// Mac Roman (the "macintosh" mapping): 0xDB is the euro sign (U+20AC, where
// older tables had the currency sign U+00A4) and 0xF0 the Apple logo, a
// private-use code point (U+F8FF).
constexpr char16_t kMacRoman[128] = {
    /* 80 */ 0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    /* 88 */ 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    /* 90 */ 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    /* 98 */ 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    /* A0 */ 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    /* A8 */ 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    /* B0 */ 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    /* B8 */ 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    /* C0 */ 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    /* C8 */ 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    /* D0 */ 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    /* D8 */ 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    /* E0 */ 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    /* E8 */ 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    /* F0 */ 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    /* F8 */ 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Windows-1252 from 0x80 to 0x9F; from 0xA0 up it is ISO 8859-1. The five
// bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand
// for the C1 controls of the same number, both ways, as ICU's windows-1252
// converter has them.
constexpr char16_t kCP1252[32] = {
    /* 80 */ 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    /* 88 */ 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    /* 90 */ 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    /* 98 */ 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// UTF-8 as the Unicode standard defines it well-formed: no overlong form, no
// surrogate, nothing past U+10FFFF, no sequence cut short.
bool DecodeUTF8(std::string_view in, std::u32string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    size_t length;
    char32_t c;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, c = b & 0x0F;
      if (b == 0xE0) low = 0xA0;   // overlong below U+0800
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, c = b & 0x07;
      if (b == 0xF0) low = 0x90;   // overlong below U+10000
      if (b == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (n - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const uint8_t t = p[i + k];
      if (k == 1 ? (t < low || t > high) : (t < 0x80 || t > 0xBF)) return false;
      c = (c << 6) | (t & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return true;
}

// UTF-16 in native order: surrogates only in pairs, an even number of bytes.
bool DecodeUTF16(std::string_view in, std::u32string& out) {
  if (in.size() % 2) return false;
  const size_t n = in.size() / 2;
  auto unit = [&](size_t i) {
    char16_t u;
    std::memcpy(&u, in.data() + 2 * i, 2);
    return u;
  };
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = unit(i);
    if (!IsSurrogate(u)) {
      out.push_back(u);
      continue;
    }
    if (u >= 0xDC00 || i + 1 == n) return false;
    const char16_t t = unit(i + 1);
    if (t < 0xDC00 || t > 0xDFFF) return false;
    out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (t - 0xDC00));
    ++i;
  }
  return true;
}

// UTF-32 in native order: scalar values only, whole units.
bool DecodeUTF32(std::string_view in, std::u32string& out) {
  if (in.size() % 4) return false;
  for (size_t i = 0; i < in.size(); i += 4) {
    char32_t c;
    std::memcpy(&c, in.data() + i, 4);
    if (c > 0x10FFFF || IsSurrogate(c)) return false;
    out.push_back(c);
  }
  return true;
}

// A single-byte set's code point for a byte above 0x7F, or nothing.
std::optional<char32_t> HighByte(uint32_t code, uint8_t b) {
  switch (code) {
    case enc::kMacRoman: return kMacRoman[b - 0x80];
    case enc::kLatin1: return b;
    case enc::kCP1252: return b < 0xA0 ? kCP1252[b - 0x80] : char32_t{b};
    default: return std::nullopt;  // US-ASCII, and "unknown" (raw bytes, of which only ASCII converts)
  }
}

// A single-byte set's byte for a code point from 0x80 up, or nothing.
std::optional<uint8_t> ByteFor(uint32_t code, char32_t c) {
  const char16_t* table = nullptr;
  size_t size = 0;
  switch (code) {
    case enc::kMacRoman: table = kMacRoman, size = std::size(kMacRoman); break;
    case enc::kLatin1:
      if (c <= 0xFF) return static_cast<uint8_t>(c);
      return std::nullopt;
    case enc::kCP1252:
      if (c >= 0xA0 && c <= 0xFF) return static_cast<uint8_t>(c);
      table = kCP1252, size = std::size(kCP1252);
      break;
    default: return std::nullopt;
  }
  for (size_t i = 0; i < size; ++i)
    if (table[i] == c) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}

bool IsSingleByte(uint32_t code) {
  return code == enc::kMacRoman || code == enc::kLatin1 || code == enc::kCP1252 || code == enc::kASCII ||
         code == enc::kUnknown;
}

bool Decode(std::string_view in, uint32_t code, std::u32string& out) {
  switch (code) {
    case enc::kUTF8: return DecodeUTF8(in, out);
    case enc::kUTF16: return DecodeUTF16(in, out);
    case enc::kUTF32: return DecodeUTF32(in, out);
    default: break;
  }
  for (char ch : in) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out.push_back(b);
    } else if (auto c = HighByte(code, b)) {
      out.push_back(*c);
    } else {
      return false;
    }
  }
  return true;
}

template <typename Unit>
void AppendUnit(std::string& out, Unit u) {
  char bytes[sizeof u];
  std::memcpy(bytes, &u, sizeof u);
  out.append(bytes, sizeof u);
}

bool Encode(const std::u32string& text, uint32_t code, std::string& out) {
  for (char32_t c : text) {
    switch (code) {
      case enc::kUTF8:
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (c < 0x800) {
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
          out += static_cast<char>(0xE0 | (c >> 12));
          out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | (c >> 18));
          out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
        break;
      case enc::kUTF16:
        if (c < 0x10000) {
          AppendUnit(out, static_cast<char16_t>(c));
        } else {
          AppendUnit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
          AppendUnit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        break;
      case enc::kUTF32: AppendUnit(out, c); break;
      default:
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (auto b = ByteFor(code, c)) {
          out += static_cast<char>(*b);
        } else {
          return false;
        }
    }
  }
  return true;
}

bool IsKnown(uint32_t code) {
  return IsSingleByte(code) || code == enc::kUTF8 || code == enc::kUTF16 || code == enc::kUTF32;
}

}  // namespace

std::optional<std::string> ConvertByTables(std::string_view bytes, uint32_t from, uint32_t to) {
  if (!IsKnown(from) || !IsKnown(to)) return std::nullopt;
  std::u32string text;
  std::string out;
  if (!Decode(bytes, from, text) || !Encode(text, to, out)) return std::nullopt;
  return out;
}

}  // namespace qzthost
