// The forms the plugin makes itself, against the host's own conversions
// (ICU): UTF-8 decoded to UTF-32 and UTF-16 on every path, ISO 8859-1 as
// UTF-8, and code points as UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chars/utf8_decoding.h"
#include "host/text_encodings.h"
#include "plugin/host_abi.h"
#include "tests/kernels/each_path.h"
#include "tests/utf8_append.h"

using namespace qzt;

namespace {

// The host's conversion of bytes, as units of the target's width.
template <typename Unit>
std::basic_string<Unit> HostUnits(const std::string& bytes, uint32_t from, uint32_t to) {
  const auto converted = qzthost::ConvertText(bytes, from, to);
  EXPECT_TRUE(converted.has_value()) << "the host refused the test's text";
  std::basic_string<Unit> units(converted ? converted->size() / sizeof(Unit) : 0, Unit{});
  if (converted) std::memcpy(units.data(), converted->data(), units.size() * sizeof(Unit));
  return units;
}

// Well-formed UTF-8 of about `points` code points, drawn so that every
// sequence length, runs of ASCII long enough for the block steps, and the
// edges of each length's range all occur.
std::string RandomUtf8(std::mt19937& rng, size_t points) {
  const uint32_t edges[] = {0x0,    0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                            0xE000, 0xFEFF, 0xFFFE, 0xFFFF, 0x10000, 0x10FFFF};
  std::string out;
  while (points > 0) {
    const unsigned kind = rng() % 8;
    size_t run = 1 + rng() % (kind == 0 ? 80 : 6);
    for (; run > 0 && points > 0; --run, --points) {
      uint32_t c;
      switch (kind) {
        case 0: case 1: c = 0x20 + rng() % 0x5F; break;
        case 2: c = 0x80 + rng() % 0x780; break;
        case 3: c = 0x800 + rng() % 0xD000; break;
        case 4: c = 0x10000 + rng() % 0x100000; break;
        case 5: c = edges[rng() % std::size(edges)]; break;
        default: c = rng() % 0x110000; break;
      }
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      AppendUtf8(out, c);
    }
  }
  return out;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Utf8Decoding, CountsAndKnownAnswers) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  EXPECT_EQ(Utf8CodePointCount(Bytes(text), text.size()), 4u);
  EXPECT_EQ(Utf8Utf16Length(Bytes(text), text.size()), 5u);
  std::u32string points(4, U'\0');
  EXPECT_EQ(Utf8ToUtf32(Bytes(text), text.size(), points.data()), 4u);
  EXPECT_EQ(points, U"a\u00E9\u20AC\U0001F600");
  std::u16string units(5, u'\0');
  EXPECT_EQ(Utf8ToUtf16(Bytes(text), text.size(), units.data()), 5u);
  EXPECT_EQ(units, u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(Utf8CodePointCount(nullptr, 0), 0u);
}

TEST(Utf8Decoding, EveryPathGivesTheHostsCodePointsAndUnits) {
  std::mt19937 rng(16);
  std::vector<std::string> texts;
  for (size_t points = 0; points <= 300; ++points) texts.push_back(RandomUtf8(rng, points));
  for (int k = 0; k < 40; ++k) texts.push_back(RandomUtf8(rng, 2000 + rng() % 3000));
  // Windows of one sequence length, cut at each offset.
  for (const char* unit : {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xA9", "x"}) {
    std::string run;
    for (int k = 0; k < 100; ++k) run += unit;
    for (size_t shift = 0; shift < 4; ++shift) texts.push_back(std::string(shift, 'a') + run);
  }
  ForEachPath(kUtf8ToUtf32Paths, [&](const KernelPath<Utf8ToUtf32Fn>& path) {
    for (const std::string& text : texts) {
      const auto want = HostUnits<char32_t>(text, enc::kUTF8, enc::kUTF32);
      ASSERT_EQ(Utf8CodePointCount(Bytes(text), text.size()), want.size());
      std::vector<char32_t> got(want.size() + 1, char32_t(0x5A5A5A5A));  // one spare: nothing is written past the count
      ASSERT_EQ(path.run(Bytes(text), text.size(), got.data()), want.size());
      ASSERT_EQ(std::u32string(got.data(), want.size()), want) << text.size() << " bytes";
      ASSERT_EQ(uint32_t(got.back()), 0x5A5A5A5Au);
    }
  });
  ForEachPath(kUtf8ToUtf16Paths, [&](const KernelPath<Utf8ToUtf16Fn>& path) {
    for (const std::string& text : texts) {
      const auto want = HostUnits<char16_t>(text, enc::kUTF8, enc::kUTF16);
      ASSERT_EQ(Utf8Utf16Length(Bytes(text), text.size()), want.size());
      std::vector<char16_t> got(want.size() + 1, char16_t(0x5A5A));
      ASSERT_EQ(path.run(Bytes(text), text.size(), got.data()), want.size());
      ASSERT_EQ(std::u16string(got.data(), want.size()), want) << text.size() << " bytes";
      ASSERT_EQ(uint16_t(got.back()), 0x5A5Au);
    }
  });
}

TEST(Utf8Decoding, Latin1IsWidenedAndWrittenAsTheHostWritesIt) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& text : {all, std::string("caf\xE9"), std::string(100, '\xFF') + "plain text here"}) {
    const auto want = qzthost::ConvertText(text, enc::kLatin1, enc::kUTF8);
    ASSERT_TRUE(want.has_value());
    ASSERT_EQ(Latin1Utf8Length(Bytes(text), text.size()), want->size());
    std::string got(want->size(), '\0');
    ASSERT_EQ(Latin1ToUtf8(Bytes(text), text.size(), got.data()), want->size());
    EXPECT_EQ(got, *want);
    std::u32string points(text.size(), U'\0');
    WidenBytes(Bytes(text), text.size(), points.data());
    EXPECT_EQ(points, HostUnits<char32_t>(text, enc::kLatin1, enc::kUTF32));
    std::u16string units(text.size(), u'\0');
    WidenBytes(Bytes(text), text.size(), units.data());
    EXPECT_EQ(units, HostUnits<char16_t>(text, enc::kLatin1, enc::kUTF16));
  }
}

TEST(Utf8Decoding, CodePointsAreWrittenAsUtf8ExactlyWhereTheHostWritesThem) {
  std::mt19937 rng(17);
  // Scalar values: the same bytes as the host's conversion.
  for (size_t points : {0u, 1u, 3u, 4u, 5u, 17u, 1000u}) {
    const std::string utf8 = RandomUtf8(rng, points);
    const auto text = HostUnits<char32_t>(utf8, enc::kUTF8, enc::kUTF32);
    ForEachPath(kUtf32Utf8LengthPaths, [&](const KernelPath<Utf32Utf8LengthFn>& path) {
      ASSERT_EQ(path.run(text.data(), text.size()), utf8.size());
    });
    ForEachPath(kUtf32ToUtf8Paths, [&](const KernelPath<Utf32ToUtf8Fn>& path) {
      std::string got(utf8.size(), '\0');
      ASSERT_EQ(path.run(text.data(), text.size(), got.data()), utf8.size());
      EXPECT_EQ(got, utf8);
      // In place, over the code points, as results built from code points are.
      std::u32string place = text;
      const size_t written = path.run(place.data(), place.size(), reinterpret_cast<char*>(place.data()));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(place.data()), written), utf8);
    });
  }
  // ASCII blocks between others, at every offset, in place.
  for (size_t at = 0; at < 40; ++at) {
    std::u32string text(80, U'a');
    text[at] = U'\u00E9';
    text[79 - at / 2] = U'\U0001F600';
    std::string want;
    for (char32_t c : text) AppendUtf8(want, static_cast<uint32_t>(c));
    ForEachPath(kUtf32ToUtf8Paths, [&](const KernelPath<Utf32ToUtf8Fn>& path) {
      std::u32string place = text;
      const size_t written = path.run(place.data(), place.size(), reinterpret_cast<char*>(place.data()));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(place.data()), written), want) << "at " << at;
    });
  }
  // Values UTF-8 cannot hold: the host refuses them, and the length says so.
  for (char32_t bad : {char32_t(0xD800), char32_t(0xDBFF), char32_t(0xDC00), char32_t(0xDFFF), char32_t(0x110000),
                       char32_t(0xFFFFFFFF)}) {
    const std::u32string text = {U'a', bad, U'b', U'c', U'd'};
    std::string bytes(reinterpret_cast<const char*>(text.data()), 4 * text.size());
    EXPECT_FALSE(qzthost::ConvertText(bytes, enc::kUTF32, enc::kUTF8).has_value()) << std::hex << uint32_t(bad);
    // And in longer texts, where the vector loops see it.
    for (size_t at : {0u, 17u, 39u}) {
      std::u32string longer(40, U'a');
      longer[at] = bad;
      ForEachPath(kUtf32Utf8LengthPaths, [&](const KernelPath<Utf32Utf8LengthFn>& path) {
        EXPECT_EQ(path.run(longer.data(), longer.size()), UINT64_MAX) << std::hex << uint32_t(bad) << " at " << at;
      });
    }
  }
}

}  // namespace
