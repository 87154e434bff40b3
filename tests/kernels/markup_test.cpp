// Markup: the entity tables against an independent list and the kernels
// against slow checkers written from the rules.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "markup/entity_tables.h"
#include "markup/html_encoding.h"
#include "markup/markup_decoding.h"
#include "markup/readiness.h"
#include "markup/tag_removal.h"
#include "markup/xml_encoding.h"
#include "tests/kernels/each_path.h"
#include "tests/utf8_append.h"

using namespace qzt;

namespace {

// ---------------------------------------------------------------- helpers

std::u32string Codes(std::initializer_list<uint32_t> codes) {
  std::u32string s;
  for (uint32_t c : codes) s += static_cast<char32_t>(c);
  return s;
}

std::u32string Widen(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// Code points drawn from every class the markup kernels treat differently.
std::u32string RandomText(std::mt19937& rng, size_t n) {
  std::u32string s;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c;
    switch (rng() % 10) {
      case 0: c = U"\"&'<>"[rng() % 5]; break;
      case 1: c = rng() % 0x20; break;                                  // controls, U+0000 included
      case 2: c = 0x7F + rng() % 0x81; break;                           // DEL, C1, Latin-1
      case 3: c = escapecodes[rng() % kEntityRows].code; break;         // has a name
      case 4: c = 0x400 + rng() % 0x100; break;                         // Cyrillic
      case 5: c = 0x4E00 + rng() % 0x5200; break;                       // CJK
      case 6: c = 0x10000 + rng() % 0x100000; break;                    // astral
      case 7: c = rng() % 2 ? 0xFEFF : 0xD800 + rng() % 0x800; break;   // marks, surrogates
      default: c = 0x20 + rng() % 0x5F; break;                          // plain ASCII
    }
    s += static_cast<char32_t>(c);
  }
  return s;
}

// The HTML encoder written straight from its rule table: entity names by a
// walk over the table, numbers by printf.
std::string SlowHtmlEncode(std::u32string_view text, int64_t options) {
  const bool keepMarkup = options & 1;
  std::string out;
  for (char32_t c : text) {
    if (!keepMarkup && c == 0x27) {
      out += "&#39;";
    } else if (const char* name = LookupEntityNameByWalk(c, keepMarkup ? 5 : 0)) {
      out += std::string("&") + name + ";";
    } else if (c > 0x7F) {
      char buf[20];
      std::snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(c));
      out += buf;
    } else if (c >= 0x20 || c == 9 || c == 10 || c == 13) {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The XML encoder written straight from its rule table.
std::u32string SlowXmlEncode(std::u32string_view text, int64_t options) {
  std::u32string out;
  for (char32_t c : text) {
    if (c == 0x27 && !(options & 1)) out += U"&#39;";
    else if (c == 0x22) out += U"&quot;";
    else if (c == 0x26) out += U"&amp;";
    else if (c == 0x27) out += U"&apos;";
    else if (c == 0x3C) out += U"&lt;";
    else if (c == 0x3E) out += U"&gt;";
    else if (c >= 0x20 || c == 9 || c == 10 || c == 13) out += c;
  }
  return out;
}

std::u32string WithoutDroppedControls(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : text)
    if (c >= 0x20 || c == 9 || c == 10 || c == 13) out += c;
  return out;
}

// ---------------------------------------------------------------- entity tables

TEST(MarkupEntityTables, HtmlTableIsTheHtml401SetPlusApos) {
  // Python's html.entities holds exactly the 252 HTML 4.01 entities.
  FILE* pipe = popen(
      "python3 -c 'import html.entities as h\nfor n, c in h.name2codepoint.items(): print(n, c)' 2>/dev/null", "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, uint32_t> reference;
  char name[64];
  unsigned code;
  while (std::fscanf(pipe, "%63s %u", name, &code) == 2) reference[name] = code;
  const int status = pclose(pipe);
  if (status != 0 || reference.empty())
    GTEST_SKIP() << "python3 with html.entities is not available: the entity table was not checked against it";

  EXPECT_EQ(reference.size(), 252u);
  reference["apos"] = 39;
  std::map<std::string, uint32_t> ours;
  for (size_t r = 0; r < kEntityRows; ++r) ours[escapecodes[r].name] = escapecodes[r].code;
  EXPECT_EQ(ours.size(), kEntityRows) << "a name occurs twice";
  EXPECT_EQ(ours, reference);
  EXPECT_EQ(escapecodes[kEntityRows].code, 0u);
  EXPECT_EQ(escapecodes[kEntityRows].name, nullptr);
}

TEST(MarkupEntityTables, XmlTableIsTheFiveMarkupRowsInOrder) {
  for (size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(escapecodesXML[r].code, escapecodes[r].code) << r;
    EXPECT_STREQ(escapecodesXML[r].name, escapecodes[r].name) << r;
  }
  EXPECT_EQ(escapecodesXML[5].code, 0u);
  EXPECT_EQ(escapecodesXML[5].name, nullptr);
}

TEST(MarkupEntityTables, NameLookupAgreesWithTheWalkEverywhere) {
  std::vector<uint32_t> codes;
  for (uint32_t c = 0; c <= 0x2800; ++c) codes.push_back(c);
  for (uint32_t c : {0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu, 0x110000u, 0x80000000u, 0xFFFFFFFFu}) codes.push_back(c);
  for (size_t firstRow : {size_t(0), size_t(1), size_t(4), size_t(5), size_t(6), size_t(252), size_t(253), size_t(999)})
    for (uint32_t c : codes) ASSERT_EQ(LookupEntityName(c, firstRow), LookupEntityNameByWalk(c, firstRow)) << c << " " << firstRow;
}

TEST(MarkupEntityTables, CodeLookupAgreesWithTheWalkOnEveryNameAndNearMisses) {
  std::vector<std::u32string> names;
  for (size_t r = 0; r < kEntityRows; ++r) {
    const std::u32string name = Widen(escapecodes[r].name);
    names.push_back(name);
    names.push_back(name.substr(0, name.size() - 1));  // prefix
    names.push_back(name + U"x");                       // longer
    std::u32string flipped = name;
    flipped[0] ^= 0x20;  // the other case
    names.push_back(flipped);
    std::u32string high = name;
    high.back() += 0x100;  // same low byte, not ASCII
    names.push_back(high);
  }
  std::mt19937 rng(5);
  const std::u32string letters = U"aegilmnoprstuxAEIOU12#;";
  for (int i = 0; i < 20000; ++i) {
    std::u32string s;
    for (size_t n = rng() % 10; n > 0; --n) s += letters[rng() % letters.size()];
    names.push_back(s);
  }
  names.push_back(Codes({0}));
  names.push_back(Codes({'a', 'm', 'p', 0}));
  for (const auto& n : names)
    ASSERT_EQ(LookupEntityCode(n.data(), n.size()), LookupEntityCodeByWalk(n.data(), n.size()))
        << std::string(n.begin(), n.end());
}

TEST(MarkupEntityTables, Lookups) {
  struct NameCase {
    uint32_t code;
    size_t firstRow;
    const char* name;
  } nameCases[] = {
      {39, 0, "apos"},   {39, 5, nullptr}, {60, 5, nullptr},  {60, 0, "lt"},      {8364, 0, "euro"},
      {9830, 5, "diams"}, {128, 0, nullptr}, {0, 0, nullptr}, {8225, 0, "Dagger"}, {8224, 5, "dagger"},
  };
  for (const auto& c : nameCases) {
    SCOPED_TRACE(std::to_string(c.code) + " from row " + std::to_string(c.firstRow));
    const char* found = LookupEntityName(c.code, c.firstRow);
    if (c.name) EXPECT_STREQ(found, c.name);
    else EXPECT_EQ(found, nullptr);
  }
  struct CodeCase {
    std::u32string name;
    uint32_t code;
  } codeCases[] = {
      {U"amp", 38},     {U"AMP", 0},        {U"Amp", 0},        {U"am", 0},     {U"ampx", 0}, {U"Dagger", 8225},
      {U"dagger", 8224}, {U"thetasym", 977}, {U"thetasymx", 0}, {U"", 0},       {U"apos", 39}, {U"sup1", 185},
  };
  for (const auto& c : codeCases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(LookupEntityCode(c.name.data(), c.name.size()), c.code);
  }
}

// ---------------------------------------------------------------- kernels

TEST(MarkupHtmlKernel, EveryCodePointEncodesAsItsRuleSays) {
  std::u32string all;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) all += static_cast<char32_t>(c);
  for (uint32_t c : {0x110000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) all += static_cast<char32_t>(c);
  for (int64_t options : {0, 1, 2, 3, -1})
    for (size_t at = 0; at < all.size(); at += 4096) {
      const std::u32string_view chunk = std::u32string_view(all).substr(at, 4096);
      const std::string expected = SlowHtmlEncode(chunk, options);
      ASSERT_EQ(HtmlEncodedLength(chunk.data(), chunk.size(), options), expected.size()) << "options " << options << " from U+" << std::hex << at;
      ASSERT_EQ(HtmlEncode(chunk, options), expected) << "options " << options << " from U+" << std::hex << at;
    }
}

TEST(MarkupHtmlKernel, RandomTextsMatchTheRules) {
  std::mt19937 rng(17);
  for (int i = 0; i < 2000; ++i) {
    const std::u32string text = RandomText(rng, rng() % 300);
    for (int64_t options : {0, 1}) ASSERT_EQ(HtmlEncode(text, options), SlowHtmlEncode(text, options)) << i;
  }
}

TEST(MarkupHtmlKernel, CasesShowingEachRule) {
  struct Case {
    std::u32string in;
    int64_t options;
    std::string out;
  } cases[] = {
      {U"Tom & Jerry's <b>", 0, "Tom &amp; Jerry&#39;s &lt;b&gt;"},
      {U"Tom & Jerry's <b>", 1, "Tom & Jerry's <b>"},
      {U"Tom & Jerry's café", 1, "Tom & Jerry's caf&eacute;"},
      {U"say \"hi\"", 0, "say &quot;hi&quot;"},
      {U"\u00A0\u0080\u20AC\U0001F600\uFEFF", 0, "&nbsp;&#128;&euro;&#128512;&#65279;"},
      {U"\t\r\n\u007F", 0, "\t\r\n\x7F"},
      {Codes({'a', 0, 8, 0x1B, 0x1F, 'b'}), 0, "ab"},
      {Codes({0xFFFFFFFF}), 0, "&#4294967295;"},  // unsigned, never "&#-1;"
      {std::u32string(3000, U'\U0010FFFF'), 0, [] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += "&#1114111;";
         return s;
       }()},  // 10 bytes per code point: the output grows past its first reserve
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out.substr(0, 40));
    EXPECT_EQ(HtmlEncode(c.in, c.options), c.out);
  }
}

TEST(MarkupHtmlKernel, ChangeScanMatchesPlainLoopAtEveryPosition) {
  // One character that needs encoding at each position of plain texts of
  // every length around the block size, so block edges and tails are crossed.
  const std::u32string triggers = Codes({'"', '&', '\'', '<', '>', 0x80, 0xFEFF, 0x10FFFF, 0xFFFFFFFF});
  const std::u32string harmless = Codes({0, 1, 0x1F, ' ', 'a', '=', ';', 0x7F});
  for (size_t n = 0; n <= 70; ++n) {
    std::u32string text(n, U'x');
    for (size_t i = 0; i < n; ++i) text[i] = harmless[i % harmless.size()];
    ASSERT_FALSE(NeedsHtmlEncoding(text)) << n;
    ASSERT_FALSE(NeedsXmlEncoding(text)) << n;
    for (size_t p = 0; p < n; ++p)
      for (char32_t t : triggers) {
        std::u32string hit = text;
        hit[p] = t;
        ASSERT_TRUE(NeedsHtmlEncoding(hit)) << n << " " << p << " " << uint32_t(t);
        ASSERT_EQ(NeedsXmlEncoding(hit), NeedsXmlEncodingPlain(hit)) << n << " " << p << " " << uint32_t(t);
      }
  }
  std::mt19937 rng(23);
  for (int i = 0; i < 3000; ++i) {
    const std::u32string text = RandomText(rng, rng() % 80);
    ASSERT_EQ(NeedsHtmlEncoding(text), NeedsHtmlEncodingPlain(text)) << i;
    ASSERT_EQ(NeedsXmlEncoding(text), NeedsXmlEncodingPlain(text)) << i;
  }
}

TEST(MarkupXmlKernel, RandomTextsMatchTheRules) {
  std::mt19937 rng(29);
  for (int i = 0; i < 2000; ++i) {
    const std::u32string text = RandomText(rng, rng() % 300);
    for (int64_t options : {0, 1, 2, 3}) ASSERT_EQ(XmlEncode(text, options), SlowXmlEncode(text, options)) << i;
  }
  // Six code points for every one: the output grows past its first reserve.
  const std::u32string quotes(5000, U'"');
  EXPECT_EQ(XmlEncode(quotes, 0), SlowXmlEncode(quotes, 0));
}

TEST(MarkupXmlKernel, CasesShowingEachRule) {
  struct Case {
    std::u32string in;
    int64_t options;
    std::u32string out;
  } cases[] = {
      {U"a<b & c>d", 0, U"a&lt;b &amp; c&gt;d"},
      {U"it's", 0, U"it&#39;s"},
      {U"it's", 2, U"it&#39;s"},
      {U"it's", 1, U"it&apos;s"},
      {U"it's", 3, U"it&apos;s"},
      {U"\"", 1, U"&quot;"},
      {U"<é>", 0, U"&lt;é&gt;"},
      {U"\U0001F600&", 0, U"\U0001F600&amp;"},
      {Codes({'<', 0, 8, 0x1F}), 0, U"&lt;"},
      {U"<\t\r\n\u007F\u0085\uFFFF", 0, U"&lt;\t\r\n\u007F\u0085\uFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.out.begin(), c.out.end()));
    EXPECT_EQ(XmlEncode(c.in, c.options), c.out);
  }
}

TEST(MarkupDecodeKernel, References) {
  const std::u32string unchanged[] = {
      U"&AMP;", U"&Amp;", U"&am;", U"&#X41;", U"&#0;", U"&#;", U"&#x;", U"&#-65;", U"&#x-41;", U"&#6-5;",
      U"AT&T", U"fish &chips and more", U"x&", U"&abcdefghi;", U"&;", U"&#10000000;", U"&thetasymX",
      U"&lt b;", U"&", U"&#", U"&#x", U"plain", U"&#xG;",
      // No Unicode scalar value: no host string could hold it.
      U"&#xD800;", U"&#xDFFF;", U"&#55296;", U"&#x110000;", U"&#1114112;", U"&#9999999;", U"&#xFFFFFF;",
  };
  for (const auto& in : unchanged) {
    SCOPED_TRACE(std::string(in.begin(), in.end()));
    EXPECT_EQ(DecodeCharacterReferences(in), in);
  }
  struct Case {
    std::u32string in, out;
  } cases[] = {
      {U"a &lt; b &amp;&amp; c &gt; d", U"a < b && c > d"},
      {U"&quot;x&quot;", U"\"x\""},
      {U"&apos;&nbsp;", U"'\u00A0"},
      {U"&eacute;&Eacute;", U"\u00E9\u00C9"},
      {U"&#233;&#xE9;&#xe9;&#00233;", U"\u00E9\u00E9\u00E9\u00E9"},
      {U"&#128512;&#x1F600;", U"\U0001F600\U0001F600"},
      {U"&#65abc;&#65 ;", U"AA"},
      {U"x&amp", U"x&"},
      {U"x&#65", U"xA"},
      {U"&thetasym;&thetasym", U"\u03D1\u03D1"},
      {U"&&amp;", U"&&"},
      {U"&amp;lt;", U"&lt;"},  // one level only
      {U"&#65;;", U"A;"},
      {Codes({'a', 0, '&', 'l', 't', ';', 0}), Codes({'a', 0, '<', 0})},
      {U"&#x10FFFF;&#xD7FF;&#xE000;", U"\U0010FFFF\uD7FF\uE000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(DecodeCharacterReferences(c.in), c.out);
  }
}

TEST(MarkupDecodeKernel, DecodingUndoesBothEncoders) {
  std::mt19937 rng(31);
  for (int i = 0; i < 2000; ++i) {
    std::u32string text = RandomText(rng, rng() % 200);
    for (auto& c : text)
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'?';  // no character a reference can name
    const std::u32string expected = WithoutDroppedControls(text);
    for (int64_t options : {0, 1}) {
      ASSERT_EQ(DecodeCharacterReferences(Widen(HtmlEncode(text, options))), expected) << i;
      ASSERT_EQ(DecodeCharacterReferences(XmlEncode(text, options)), expected) << i;
    }
  }
}

// ---------------------------------------------------------------- fast paths

// Runs of one class at a time, so block steps meet long clean runs, runs of
// five-digit references, and every kind of code point that ends a run at
// every offset in a block; plus the values at the edges of each range.
std::u32string RandomRuns(std::mt19937& rng, size_t n) {
  static const uint32_t kEdges[] = {0x7F, 0x80, 0xFF, 0x100, 9830, 9831, 9999, 10000, 99999, 100000, 0x8000, 0xFFFF,
                                    0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xD800, 0xDFFF, 0xFEFF};
  std::u32string s;
  while (s.size() < n) {
    const size_t run = 1 + rng() % (rng() % 4 == 0 ? 40 : 6);
    const unsigned kind = rng() % 8;
    for (size_t k = 0; k < run && s.size() < n; ++k) {
      uint32_t c;
      switch (kind) {
        case 0: c = 10000 + rng() % 90000; break;       // five-digit references
        case 1: c = 0x4E00 + rng() % 0x5200; break;     // CJK
        case 2: c = kEdges[rng() % std::size(kEdges)]; break;
        case 3: c = 0x20 + rng() % 0x5F; break;         // ASCII that stays
        default: c = RandomText(rng, 1)[0]; break;
      }
      s += static_cast<char32_t>(c);
    }
  }
  return s;
}

TEST(MarkupFastPaths, HtmlEncodingOnEveryPathMatchesThePlainLoop) {
  std::mt19937 rng(41);
  for (size_t n = 0; n <= 300; ++n)
    for (int round = 0; round < 6; ++round) {
      const std::u32string text = round % 2 ? RandomRuns(rng, n) : RandomText(rng, n);
      for (int64_t options : {0, 1}) {
        const std::string expected = SlowHtmlEncode(text, options);
        ForEachPath(kHtmlEncodedLengthPaths, [&](const auto& path) {
          ASSERT_EQ(path.run(text.data(), n, options), expected.size()) << "length " << n << " options " << options;
        });
        ForEachPath(kHtmlEncodePaths, [&](const auto& path) {
          std::string out(expected.size() + kHtmlEncodeSlack, '\0');
          out.resize(path.run(text.data(), n, options, out.data()));
          ASSERT_EQ(out, expected) << "length " << n << " options " << options;
        });
      }
    }
  // Every five-digit value in blocks, at every offset from a block start.
  std::u32string fives;
  for (uint32_t c = 9990; c <= 100010; ++c) fives += static_cast<char32_t>(c);
  for (size_t shift = 0; shift < 16; ++shift) {
    const std::u32string text = std::u32string(shift, U'a') + fives;
    ForEachPath(kHtmlEncodePaths, [&](const auto& path) {
      std::string out(HtmlEncodedLength(text.data(), text.size(), 0) + kHtmlEncodeSlack, '\0');
      out.resize(path.run(text.data(), text.size(), 0, out.data()));
      ASSERT_EQ(out, SlowHtmlEncode(text, 0)) << "shift " << shift;
    });
  }
}

// The length of every code point up to past the largest with an entity, and
// around each power of ten up to the largest 32-bit value, at every place of
// a block: the table and the digit count must agree with the encoding.
TEST(MarkupFastPaths, HtmlEncodedLengthOnEveryPathMatchesTheEncoding) {
  std::u32string text;
  for (uint32_t c = 0; c <= 12000; ++c) text += static_cast<char32_t>(c);
  for (uint64_t power = 10; power <= 10000000000u; power *= 10)
    for (uint64_t c = power - 3; c <= power + 3 && c <= UINT32_MAX; ++c) text += static_cast<char32_t>(c);
  text += static_cast<char32_t>(UINT32_MAX);
  for (int64_t options : {0, 1}) {
    // One code point at a time through the encoder gives each one's length.
    uint64_t total = 0;
    for (char32_t c : text) total += SlowHtmlEncode(std::u32string(1, c), options).size();
    for (size_t shift = 0; shift < 16; ++shift) {
      const std::u32string shifted = std::u32string(shift, U'<') + text;
      ForEachPath(kHtmlEncodedLengthPaths, [&](const auto& path) {
        ASSERT_EQ(path.run(shifted.data(), shifted.size(), options), total + shift * (options ? 1 : 4))
            << "shift " << shift << " options " << options;
      });
    }
  }
}

// Every code point up to past the largest with an entity, in blocks at every
// offset: blocks of code points with slots of their own and blocks that run
// past them.
TEST(MarkupFastPaths, HtmlEncodingOfEveryListedCodePointOnEveryPath) {
  std::u32string text;
  for (uint32_t c = 0; c <= 10100; ++c) text += static_cast<char32_t>(c);
  for (int64_t options : {0, 1})
    for (size_t shift = 0; shift < 16; ++shift) {
      const std::u32string shifted = std::u32string(shift, U'a') + text;
      const std::string expected = SlowHtmlEncode(shifted, options);
      ForEachPath(kHtmlEncodePaths, [&](const auto& path) {
        std::string out(expected.size() + kHtmlEncodeSlack, '\0');
        out.resize(path.run(shifted.data(), shifted.size(), options, out.data()));
        ASSERT_EQ(out, expected) << "shift " << shift << " options " << options;
      });
    }
}

TEST(MarkupFastPaths, XmlEncodingOnEveryPathMatchesThePlainLoop) {
  std::mt19937 rng(43);
  for (size_t n = 0; n <= 300; ++n)
    for (int round = 0; round < 6; ++round) {
      const std::u32string text = round % 2 ? RandomRuns(rng, n) : RandomText(rng, n);
      for (int64_t options : {0, 1}) {
        const std::u32string expected = SlowXmlEncode(text, options);
        ForEachPath(kXmlEncodedLengthPaths, [&](const auto& path) {
          ASSERT_EQ(path.run(text.data(), n, options), expected.size()) << "length " << n << " options " << options;
        });
        ForEachPath(kXmlEncodePaths, [&](const auto& path) {
          std::u32string out(expected.size() + kXmlEncodeSlack, U'\0');
          out.resize(path.run(text.data(), n, options, out.data()));
          ASSERT_EQ(out, expected) << "length " << n << " options " << options;
        });
      }
    }
}

// UTF-8 of code points, each surrogate or value past U+10FFFF (which UTF-8
// text never decodes to) replaced by a scalar value of the same width class.
std::string Utf8OfScalars(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    const uint32_t v = static_cast<uint32_t>(c);
    AppendUtf8(out, v > 0x10FFFF ? 0x10FFFF : (v >= 0xD800 && v <= 0xDFFF) ? 0xFFFE : v);
  }
  return out;
}
std::u32string Decoded(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    out += static_cast<char32_t>(c);
    i += len;
  }
  return out;
}

// The UTF-8 encoder on every path against the code-point encoder on the
// decoded text, its result as UTF-8: texts of every class and of runs, at
// every length across the block sizes and the two-block minimum of the block
// steps, markup dense and sparse.
TEST(MarkupFastPaths, XmlFromUtf8OnEveryPathIsTheCodePointEncodingAsUtf8) {
  std::mt19937 rng(47);
  for (size_t n = 0; n <= 300; ++n)
    for (int round = 0; round < 6; ++round) {
      const std::string utf8 = Utf8OfScalars(round % 3 == 0 ? RandomRuns(rng, n) : RandomText(rng, n));
      const std::u32string text = Decoded(utf8);
      ASSERT_EQ(NeedsXmlEncoding(utf8), NeedsXmlEncodingPlain(text)) << n;
      for (int64_t options : {0, 1, 2, 3}) {
        const std::string expected = Utf8OfScalars(XmlEncode(text, options));
        ForEachPath(kXmlUtf8EncodedLengthPaths, [&](const auto& path) {
          ASSERT_EQ(path.run(utf8.data(), utf8.size(), options), expected.size()) << n << " options " << options;
        });
        ForEachPath(kXmlEncodeUtf8Paths, [&](const auto& path) {
          std::string out(expected.size() + kXmlEncodeUtf8Slack, '\0');
          out.resize(path.run(utf8.data(), utf8.size(), options, out.data()));
          ASSERT_EQ(out, expected) << n << " options " << options;
        });
      }
    }
}

// The same for HTML: every path of the UTF-8 encoder and of its count against
// the code-point encoder on the decoded text, and the room of a short text
// (the worst case) never less than what is written.
TEST(MarkupFastPaths, HtmlFromUtf8OnEveryPathIsTheCodePointEncoding) {
  std::mt19937 rng(53);
  for (size_t n = 0; n <= 300; ++n)
    for (int round = 0; round < 6; ++round) {
      const std::string utf8 = Utf8OfScalars(round % 3 == 0 ? RandomRuns(rng, n) : RandomText(rng, n));
      const std::u32string text = Decoded(utf8);
      ASSERT_EQ(NeedsHtmlEncoding(utf8), NeedsHtmlEncodingPlain(text)) << n;
      for (int64_t options : {0, 1, 2, 3}) {
        const std::string expected = HtmlEncode(text, options);
        ForEachPath(kHtmlUtf8EncodedLengthPaths, [&](const auto& path) {
          ASSERT_EQ(path.run(utf8.data(), utf8.size(), options), expected.size()) << n << " options " << options;
        });
        const uint64_t room = HtmlEncodeUtf8Room(utf8.data(), utf8.size(), options);
        ASSERT_GE(room, expected.size() + kHtmlEncodeSlack) << n;
        ForEachPath(kHtmlEncodeUtf8Paths, [&](const auto& path) {
          std::string out(room, '\0');
          out.resize(path.run(utf8.data(), utf8.size(), options, out.data()));
          ASSERT_EQ(out, expected) << n << " options " << options;
        });
      }
    }
}

// The worst case per byte is met: the longest piece of each byte class fills
// a short text's room to the byte.
TEST(MarkupFastPaths, HtmlShortRoomHoldsTheLongestPieces) {
  for (const char* worst : {"\"", "\xCF\x91" /* &thetasym; */, "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"}) {
    std::string utf8;
    while (utf8.size() + std::strlen(worst) <= kHtmlShortUtf8) utf8 += worst;
    const std::string expected = HtmlEncode(Decoded(utf8), 0);
    EXPECT_LE(expected.size() + kHtmlEncodeSlack, HtmlEncodeUtf8Room(utf8.data(), utf8.size(), 0)) << worst;
    EXPECT_EQ(HtmlEncodeUtf8(utf8, 0), expected) << worst;
  }
  EXPECT_EQ(HtmlEncodeUtf8(std::string(kHtmlShortUtf8, '"'), 0).size(), 6 * kHtmlShortUtf8);
}

// Every byte value at every place of the first two 64-byte blocks and the
// tail, in ASCII text with and without markup around it: each control, each
// markup byte and each high byte (as the lead of a two-byte sequence, so the
// text stays UTF-8) is found by every block width wherever it falls.
TEST(MarkupFastPaths, XmlFromUtf8FindsEachByteAtEveryPlace) {
  const std::string clean(150, 'a');
  std::string marked = clean;
  for (size_t k = 0; k < marked.size(); k += 37) marked[k] = '&';
  for (const std::string& base : {clean, marked})
    for (unsigned b = 0; b < 0xC0; ++b)
      for (size_t at = 0; at + 1 < base.size(); at += b < 0x80 ? 1 : 7) {
        std::string utf8 = base;
        if (b < 0x80) {
          utf8[at] = static_cast<char>(b);
        } else {
          utf8[at] = static_cast<char>(0xC2 + (b & 1));
          utf8[at + 1] = static_cast<char>(b);
        }
        const std::string expected = Utf8OfScalars(XmlEncode(Decoded(utf8), 0));
        ForEachPath(kXmlEncodeUtf8Paths, [&](const auto& path) {
          std::string out(expected.size() + kXmlEncodeUtf8Slack, '\0');
          out.resize(path.run(utf8.data(), utf8.size(), 0, out.data()));
          ASSERT_EQ(out, expected) << "byte " << b << " at " << at;
        });
      }
}

TEST(MarkupFastPaths, OneCodePointPastAsciiAtEveryPlaceOfABlock) {
  // ASCII text with markup but for one code point, at each place of the first
  // two 16-code-point blocks and of the tail: a block step must not take a
  // block for ASCII whatever bits or lanes of that one code point are set.
  const std::u32string ascii = U"Tom & Jerry's <b>fight</b> \"x\"\x7F\tthe end!";
  const char32_t others[] = {0x7F, 0x80, 0xFF, 0x100, 0x8000, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  ASSERT_EQ(ascii.size(), 40u);
  for (const char32_t other : others)
    for (size_t at = 0; at < ascii.size(); ++at) {
      std::u32string text = ascii;
      text[at] = other;
      for (int64_t options : {0, 1}) {
        const std::string html = SlowHtmlEncode(text, options);
        ForEachPath(kHtmlEncodePaths, [&](const auto& path) {
          std::string out(html.size() + kHtmlEncodeSlack, '\0');
          out.resize(path.run(text.data(), text.size(), options, out.data()));
          ASSERT_EQ(out, html) << std::hex << uint32_t(other) << std::dec << " at " << at << " options " << options;
        });
        const std::u32string xml = SlowXmlEncode(text, options);
        ForEachPath(kXmlEncodePaths, [&](const auto& path) {
          std::u32string out(xml.size() + kXmlEncodeSlack, U'\0');
          out.resize(path.run(text.data(), text.size(), options, out.data()));
          ASSERT_EQ(out, xml) << std::hex << uint32_t(other) << std::dec << " at " << at << " options " << options;
        });
      }
    }
}

// Texts made of references, near misses and the characters that end or break
// a candidate, cut at every length.
std::u32string RandomReferences(std::mt19937& rng, size_t n) {
  static const std::u32string kPieces[] = {
      U"&amp;", U"&lt;", U"&gt;", U"&quot;", U"&#39;", U"&apos;", U"&thetasym;", U"&eacute;", U"&Dagger;",
      U"&#19968;", U"&#x1F600;", U"&#65abc;", U"&#-65;", U"&#x;", U"&#X41;", U"&#xD800;", U"&#1114112;",
      U"&abcdefghi;", U"&AMP;", U"&am", U"&", U"&&", U";", U"#", U"x", U"-", U"12", U"fG", U"plain text ",
      U"\u00E9", U"\u4E00\u4E01", U"\U0001F600", U"\uFEFF", Codes({'&', 'l', 't', 0, ';'}),
      Codes({'&', 0x16C, 't', ';'}), Codes({'&', '#', '6', 0x80000035, ';'}), Codes({'&', 0xFFFFFFFF, ';'}),
      Codes({0}), std::u32string(20, U'a'),
  };
  std::u32string s;
  while (s.size() < n) s += kPieces[rng() % std::size(kPieces)];
  s.resize(n);
  return s;
}

TEST(MarkupFastPaths, DecodingOnEveryPathMatchesThePlainWalk) {
  std::mt19937 rng(47);
  for (size_t n = 0; n <= 300; ++n)
    for (int round = 0; round < 8; ++round) {
      const std::u32string text = round % 4 == 3 ? RandomRuns(rng, n) : RandomReferences(rng, n);
      const std::u32string expected = DecodeCharacterReferencesPlain(text);
      ForEachPath(kDecodeCharacterReferencesPaths, [&](const auto& path) {
        std::u32string out(n, U'\0');
        out.resize(path.run(text.data(), n, out.data()));
        ASSERT_EQ(out, expected) << "length " << n;
      });
    }
}

TEST(MarkupReadinessKernel, BlockScanMatchesPlainLoop) {
  std::vector<uint8_t> bytes(100);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0x20 + i % 2);
    ASSERT_TRUE(AreMarkupReadyBytes(bytes.data(), n)) << n;
    for (size_t p = 0; p < n; ++p)
      for (unsigned b = 0; b < 256; ++b) {
        const uint8_t saved = bytes[p];
        bytes[p] = static_cast<uint8_t>(b);
        ASSERT_EQ(AreMarkupReadyBytes(bytes.data(), n), AreMarkupReadyBytesPlain(bytes.data(), n)) << n << " " << p << " " << b;
        bytes[p] = saved;
      }
  }
  // Exactly the zero byte, the high bytes and the five markup characters fail.
  for (unsigned b = 0; b < 256; ++b) {
    const uint8_t one = static_cast<uint8_t>(b);
    const bool expected = b != 0 && b < 0x80 && std::string_view("\"&'<>").find(char(b)) == std::string_view::npos;
    EXPECT_EQ(AreMarkupReadyBytesPlain(&one, 1), expected) << b;
  }
}

TEST(MarkupTagKernel, Cases) {
  struct Case {
    std::string in, with, out;
  } cases[] = {
      {"<p>Hello <b>World</b></p>", "", "Hello World"},
      {"<p>Hello <b>World</b></p>", "*", "*Hello *World****"},
      {"a<br>b", "*", "a**b"},
      {"<ab>", "[]", "[][]"},
      {"<>", "*", ""},
      {"<p>", "", ""},
      {"x<<b>y>z", "", "xz"},
      {"a<b c", "", "a"},
      {"a<b c", "*", "a***"},
      // A ">" outside any tag is text, and never makes the depth negative.
      {"a>b<c>d", "", "a>bd"},
      {"x > 5", "", "x > 5"},
      {"if a > b then <i>x</i> end", "", "if a > b then x end"},
      {">>a<b>c", "", ">>ac"},
      {"a<b>>c", "", "a>c"},
      {"<a title=\"x>y\">t</a>", "", "y\">t"},  // quotes mean nothing
      {"<\xC3\xA9>", "*", "**"},                  // each byte of é inside a tag
      {"\xC3\xA9<b>\xC3\xBC", "", "\xC3\xA9\xC3\xBC"},
      {std::string("a\0b<\0c>", 8), "*", "ab*"},  // zero bytes dropped, inside too
      {"&lt;b&gt;", "", "&lt;b&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " with " + c.with);
    EXPECT_EQ(RemoveTags(c.in, c.with), c.out);
    EXPECT_EQ(RemoveTagsPlain(c.in, c.with), c.out);
    // With a replacement the room is the exact size; without, the text's.
    EXPECT_EQ(RemoveTagsRoom(c.in, c.with.size()), c.with.empty() ? c.in.size() : c.out.size());
  }
}

TEST(MarkupTagKernel, RoomSaturatesInsteadOfWrapping) {
  struct Case {
    std::string in;
    uint64_t replacementLength, room;
  } cases[] = {
      {"<a>", SIZE_MAX, SIZE_MAX},                // one byte inside: exactly the replacement
      {"<ab>", SIZE_MAX, UINT64_MAX},             // two: the product wraps
      {"x<a>", SIZE_MAX, UINT64_MAX},             // one, and a byte outside: the sum wraps
      {"<" + std::string(1000, 'a') + ">", 2200000, 2200000000},
      {"ab<" + std::string(1000, 'a') + ">cd", 2200000, 2200000004},
      {std::string("<a\0b<>c>", 8), 3, 9},       // zero bytes and brackets take none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    EXPECT_EQ(RemoveTagsRoom(c.in, c.replacementLength), c.room);
  }
}

TEST(MarkupTagKernel, RunScanMatchesPlainLoopOnRandomText) {
  // Mostly text with brackets and zero bytes sprinkled in, so that runs cross
  // the scan's block edges.
  std::mt19937 rng(37);
  const std::string rare = std::string("<>\0", 3);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    const unsigned rarity = 2 + rng() % 60;
    for (size_t n = rng() % 200; n > 0; --n)
      text += rng() % rarity == 0 ? rare[rng() % 3] : "ab \xC3\xA9"[rng() % 5];
    for (const char* with : {"", "*", "[]"}) {
      const std::string expected = RemoveTagsPlain(text, with);
      ASSERT_EQ(RemoveTags(text, with), expected) << i << " " << with;
      if (*with) {
        ASSERT_EQ(RemoveTagsRoom(text, std::strlen(with)), expected.size()) << i << " " << with;
      }
    }
  }
}
}  // namespace
