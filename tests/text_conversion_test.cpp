// The host's two converters answer alike: the tables of our own (the host's
// converter on Windows) against ICU (the host's converter on Linux), over
// every byte of each single-byte set, every code point into each encoding,
// malformed UTF-8, UTF-16 and UTF-32, and random strings. The cases at the
// end pin the choices both make, and run on every system.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/text_conversion.h"
#include "host/text_encodings.h"
#include "plugin/host_abi.h"
#include "tests/utf8_append.h"

namespace {

using qzthost::ConvertByTables;

constexpr uint32_t kAll[] = {enc::kMacRoman, enc::kUTF16, enc::kLatin1, enc::kCP1252,
                             enc::kASCII,    enc::kUnknown, enc::kUTF8, enc::kUTF32};

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", c);
    out += digits;
  }
  return out;
}

std::string Show(const std::optional<std::string>& r) { return r ? Hex(*r) : "refused"; }

template <typename Unit>
std::string Units(std::initializer_list<Unit> units) {
  std::string out;
  for (Unit u : units) {
    char bytes[sizeof u];
    std::memcpy(bytes, &u, sizeof u);
    out.append(bytes, sizeof u);
  }
  return out;
}

#if defined(QZT_HOST_ICU)

constexpr uint32_t kSingleByte[] = {enc::kMacRoman, enc::kLatin1, enc::kCP1252, enc::kASCII, enc::kUnknown};

// UTF-8 bytes of any value below 2^21, surrogates included (as a careless
// encoder writes them): the tables must refuse what is not well-formed.
std::string LooseUTF8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

// Counts the inputs where the two converters differ, keeping the first few
// to show.
struct Differences {
  size_t count = 0;
  std::string shown;
  void Compare(const std::string& bytes, uint32_t from, uint32_t to) {
    const auto tables = ConvertByTables(bytes, from, to);
    const auto icu = qzthost::ConvertByIcu(bytes, from, to);
    if (tables == icu) return;
    if (++count <= 20)
      shown += "\n  " + Hex(bytes) + " " + qzthost::EncodingName(from) + " -> " + qzthost::EncodingName(to) +
               ": tables " + Show(tables) + ", ICU " + Show(icu);
  }
};

TEST(TextConversion, TablesMatchIcuOnEveryByteOfEachSingleByteSet) {
  Differences d;
  for (uint32_t from : kSingleByte)
    for (int b = 0; b < 256; ++b)
      for (uint32_t to : kAll) d.Compare(std::string(1, static_cast<char>(b)), from, to);
  EXPECT_EQ(d.count, 0u) << d.shown;
}

// Every value from 0 to 0x10FFFF, surrogates included, as a UTF-32 unit into
// each encoding (the single-byte sets' mappings from Unicode, and the
// refusals), and written as UTF-8 and, below 0x10000, as one UTF-16 unit
// (lone surrogates there) into UTF-32.
TEST(TextConversion, TablesMatchIcuOnEveryCodePoint) {
  Differences d;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const std::string unit = Units<char32_t>({c});
    for (uint32_t to : kAll) d.Compare(unit, enc::kUTF32, to);
    d.Compare(LooseUTF8(c), enc::kUTF8, enc::kUTF32);
    if (c < 0x10000) d.Compare(Units<char16_t>({static_cast<char16_t>(c)}), enc::kUTF16, enc::kUTF32);
  }
  EXPECT_EQ(d.count, 0u) << d.shown;
}

// Random strings of every source encoding into every target: several
// characters at once, and in the UTF encodings mostly malformed.
TEST(TextConversion, TablesMatchIcuOnRandomStrings) {
  std::mt19937 random(20240611);
  Differences d;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 13, '\0');
    // Bytes from a few bands, so that whole characters turn up often.
    static const uint8_t bands[][2] = {{0x00, 0x7F}, {0x80, 0xBF}, {0xC2, 0xF4}, {0xD8, 0xDF}, {0x00, 0xFF}};
    const auto& band = bands[random() % std::size(bands)];
    for (char& ch : bytes) ch = static_cast<char>(band[0] + random() % (band[1] - band[0] + 1));
    for (uint32_t from : kAll)
      for (uint32_t to : kAll) d.Compare(bytes, from, to);
  }
  EXPECT_EQ(d.count, 0u) << d.shown;
}

#endif

struct Malformed {
  const char* what;
  uint32_t encoding;
  std::string bytes;
};

std::vector<Malformed> MalformedSamples() {
  std::vector<Malformed> m = {
      {"UTF-8 cut short", enc::kUTF8, "\xE2\x82"},
      {"UTF-8 lead byte at the end", enc::kUTF8, "a\xC3"},
      {"UTF-8 lead byte before ASCII", enc::kUTF8, "\xC3" "A"},
      {"UTF-8 four-byte form cut short", enc::kUTF8, "\xF0\x9F\x98"},
      {"UTF-8 continuation byte alone", enc::kUTF8, "\x80"},
      {"UTF-8 overlong NUL", enc::kUTF8, "\xC0\x80"},
      {"UTF-8 overlong two-byte", enc::kUTF8, "\xC1\xBF"},
      {"UTF-8 overlong three-byte", enc::kUTF8, "\xE0\x9F\xBF"},
      {"UTF-8 overlong four-byte", enc::kUTF8, "\xF0\x8F\xBF\xBF"},
      {"UTF-8 surrogate U+D800", enc::kUTF8, "\xED\xA0\x80"},
      {"UTF-8 surrogate U+DFFF", enc::kUTF8, "\xED\xBF\xBF"},
      {"UTF-8 surrogate pair as two", enc::kUTF8, "\xED\xA0\xBD\xED\xB8\x80"},
      {"UTF-8 past U+10FFFF", enc::kUTF8, "\xF4\x90\x80\x80"},
      {"UTF-8 lead byte F5", enc::kUTF8, "\xF5\x80\x80\x80"},
      {"UTF-8 five-byte form", enc::kUTF8, "\xF8\x88\x80\x80\x80"},
      {"UTF-8 bytes FE and FF", enc::kUTF8, "\xFE\xFF"},
      {"UTF-16 odd length", enc::kUTF16, Units<char16_t>({u'a'}) + "b"},
      {"UTF-16 lead surrogate at the end", enc::kUTF16, Units<char16_t>({u'a', 0xD800})},
      {"UTF-16 lead surrogate before a letter", enc::kUTF16, Units<char16_t>({0xD800, u'a'})},
      {"UTF-16 trail surrogate alone", enc::kUTF16, Units<char16_t>({0xDC00})},
      {"UTF-16 pair in the wrong order", enc::kUTF16, Units<char16_t>({0xDC00, 0xD800})},
      {"UTF-16 two lead surrogates", enc::kUTF16, Units<char16_t>({0xD83D, 0xD83D, 0xDE00})},
      {"UTF-32 length not a multiple of 4", enc::kUTF32, Units<char32_t>({U'a'}) + "bc"},
      {"UTF-32 surrogate", enc::kUTF32, Units<char32_t>({0xD800})},
      {"UTF-32 past U+10FFFF", enc::kUTF32, Units<char32_t>({0x110000})},
      {"UTF-32 all bits set", enc::kUTF32, Units<char32_t>({0xFFFFFFFF})},
      {"UTF-32 'a' in the other byte order", enc::kUTF32, Units<char32_t>({0x61000000})},
  };
  return m;
}

// Malformed text is refused into every target, by both converters.
TEST(TextConversion, MalformedSourcesAreRefused) {
  for (const Malformed& m : MalformedSamples())
    for (uint32_t to : kAll) {
      SCOPED_TRACE(std::string(m.what) + " -> " + qzthost::EncodingName(to));
      EXPECT_EQ(ConvertByTables(m.bytes, m.encoding, to), std::nullopt);
#if defined(QZT_HOST_ICU)
      EXPECT_EQ(qzthost::ConvertByIcu(m.bytes, m.encoding, to), std::nullopt);
#endif
    }
}

// The choices the host's conversions make, on every system: the mapping
// tables' less obvious entries, byte-order marks and noncharacters kept as
// text, default-ignorables refused where the target lacks them (never
// dropped), raw bytes converting only as ASCII, unknown codes refused.
TEST(TextConversion, ChoicesBothConvertersMake) {
  const struct {
    const char* what;
    std::string bytes;
    uint32_t from, to;
    std::optional<std::string> expected;
  } cases[] = {
      {"Mac Roman 0xDB is the euro sign", "\xDB", enc::kMacRoman, enc::kUTF8, "\xE2\x82\xAC"},
      {"Mac Roman 0xF0 is U+F8FF", "\xF0", enc::kMacRoman, enc::kUTF8, "\xEF\xA3\xBF"},
      {"U+F8FF back to Mac Roman", "\xEF\xA3\xBF", enc::kUTF8, enc::kMacRoman, "\xF0"},
      {"U+00A4 has no Mac Roman byte", "\xC2\xA4", enc::kUTF8, enc::kMacRoman, std::nullopt},
      {"Mac Roman control bytes are ASCII", "\x01\x7F", enc::kMacRoman, enc::kUTF8, "\x01\x7F"},
      {"Windows-1252 0x80 is the euro sign", "\x80", enc::kCP1252, enc::kUTF8, "\xE2\x82\xAC"},
      {"Windows-1252 0x81 is U+0081", "\x81", enc::kCP1252, enc::kUTF8, "\xC2\x81"},
      {"U+009D back to Windows-1252", "\xC2\x9D", enc::kUTF8, enc::kCP1252, "\x9D"},
      {"U+0080 has no Windows-1252 byte", "\xC2\x80", enc::kUTF8, enc::kCP1252, std::nullopt},
      {"ISO 8859-1 is the first 256 code points", "\xE9\x80", enc::kLatin1, enc::kUTF8, "\xC3\xA9\xC2\x80"},
      {"U+200B refused in ASCII", "a\xE2\x80\x8B" "b", enc::kUTF8, enc::kASCII, std::nullopt},
      {"U+00AD refused in Mac Roman", "\xC2\xAD", enc::kUTF8, enc::kMacRoman, std::nullopt},
      {"U+00AD kept in ISO 8859-1", "\xC2\xAD", enc::kUTF8, enc::kLatin1, "\xAD"},
      {"U+FEFF refused in Windows-1252", "\xEF\xBB\xBF", enc::kUTF8, enc::kCP1252, std::nullopt},
      {"a byte-order mark is text", "\xEF\xBB\xBF" "a", enc::kUTF8, enc::kUTF16, Units<char16_t>({0xFEFF, u'a'})},
      {"UTF-16 with a mark keeps it", Units<char16_t>({0xFEFF}), enc::kUTF16, enc::kUTF8, "\xEF\xBB\xBF"},
      {"noncharacters are text", "\xEF\xBF\xBE\xF4\x8F\xBF\xBF", enc::kUTF8, enc::kUTF32,
       Units<char32_t>({0xFFFE, 0x10FFFF})},
      {"a pair into UTF-8", Units<char16_t>({0xD83D, 0xDE00}), enc::kUTF16, enc::kUTF8, "\xF0\x9F\x98\x80"},
      {"raw bytes convert as ASCII", "ab", enc::kUnknown, enc::kUTF8, "ab"},
      {"raw bytes beyond ASCII are refused", "\xE9", enc::kUnknown, enc::kUTF8, std::nullopt},
      {"nothing into raw bytes beyond ASCII", "\xC3\xA9", enc::kUTF8, enc::kUnknown, std::nullopt},
      {"empty text converts", "", enc::kUTF8, enc::kMacRoman, ""},
      {"an unknown code is refused", "a", 0x0202, enc::kUTF8, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Show(ConvertByTables(c.bytes, c.from, c.to)), Show(c.expected));
#if defined(QZT_HOST_ICU)
    EXPECT_EQ(Show(qzthost::ConvertByIcu(c.bytes, c.from, c.to)), Show(c.expected));
#endif
  }
}

#if !defined(QZT_HOST_ICU)
TEST(TextConversion, TablesMatchIcu) {
  GTEST_SKIP() << "no ICU in this build (Windows): the tables are compared with ICU over every byte and code "
                  "point in the Linux build";
}
#endif

}  // namespace
