// Markup: the registered methods end to end through the host.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// ---------------------------------------------------------------- methods

struct MethodCase {
  const char* name;
  json args;
  json text;  // expected result text, null for the empty string
  int enc;    // expected encoding when not empty
  bool same;  // the argument itself comes back
};

void RunMethodCases(const std::vector<MethodCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    json out = Call(c.name, c.args);
    EXPECT_EQ(out["exception"], nullptr);
    EXPECT_EQ(out["same"], c.same);
    if (c.text.is_null()) {
      EXPECT_EQ(out["result"], nullptr);
      continue;
    }
    ASSERT_TRUE(out["result"].is_object());
    EXPECT_EQ(out["result"]["text"], c.text);
    EXPECT_EQ(out["result"]["enc"], c.enc);
  }
}

constexpr int kAscii = 0x600;
constexpr int kUtf8 = 0x08000100;

json Text(const std::string& utf8, const char* encoding) { return {{"text", utf8}, {"enc", encoding}}; }
json Bytes(const char* hex, const char* encoding) { return {{"hex", hex}, {"enc", encoding}}; }

TEST(MarkupMethods, EncodingToHTML) {
  const char* m = "EncodingToHTMLQZT";
  RunMethodCases({
      {m, {nullptr}, nullptr, 0, false},
      {m, {""}, nullptr, 0, false},
      {m, {"\xEF\xBB\xBF"}, nullptr, 0, false},  // only a byte-order mark
      {m, {"Hello, world"}, "Hello, world", kUtf8, true},
      {m, {std::string("a\x01" "b")}, "a\x01" "b", kUtf8, true},  // controls alone change nothing
      {m, {std::string("a\x01<")}, "a&lt;", kAscii, false},
      {m, {"Tom & Jerry's <b>"}, "Tom &amp; Jerry&#39;s &lt;b&gt;", kAscii, false},
      {m, {"Tom & Jerry's <b>", 1}, "Tom & Jerry's <b>", kAscii, false},
      {m, {"Tom & Jerry's caf\xC3\xA9", 1}, "Tom & Jerry's caf&eacute;", kAscii, false},
      {m, {"say \"hi\""}, "say &quot;hi&quot;", kAscii, false},
      {m, {"\xC2\xA0\xC2\x80\xE2\x82\xAC\xF0\x9F\x98\x80"}, "&nbsp;&#128;&euro;&#128512;", kAscii, false},
      {m, {"a\xEF\xBB\xBF" "b"}, "a&#65279;b", kAscii, false},
      {m, {"\xEF\xBB\xBF<"}, "&lt;", kAscii, false},
      // The view drops U+FEFF then U+FFFE, the encoder one more mark of either kind.
      {m, {"\xEF\xBB\xBF\xEF\xBB\xBF<"}, "&lt;", kAscii, false},
      {m, {"\xEF\xBB\xBF\xEF\xBF\xBE\xEF\xBB\xBF<"}, "&lt;", kAscii, false},
      {m, {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF<"}, "&#65279;&lt;", kAscii, false},
      {m, {"<\t\r\n\x7F"}, "&lt;\t\r\n\x7F", kAscii, false},
      {m, {std::string("abc\0<", 5)}, "abc&lt;", kAscii, false},  // the scan looks past U+0000
      {m, {std::string("<\0\x08\x1B\x1F", 5)}, "&lt;", kAscii, false},
      {m, {"'", 2}, "&#39;", kAscii, false},
      {m, {"'", 4}, "&#39;", kAscii, false},
      {m, {"'", 3}, "'", kAscii, false},
      {m, {"x", -1}, "x", kUtf8, true},
      {m, {Text("\xC3\xA9<", "utf16")}, "&eacute;&lt;", kAscii, false},
      {m, {Bytes("E93C", "latin1")}, "&eacute;&lt;", kAscii, false},
      {m, {Text("\xD0\x96\xE4\xB8\xAD", "utf32")}, "&#1046;&#20013;", kAscii, false},
  });
}

TEST(MarkupMethods, DecodingFromHTMLAndXMLAlike) {
  for (const char* m : {"DecodingFromHTMLQZT", "DecodingFromXMLQZT"}) {
    RunMethodCases({
        {m, {nullptr}, nullptr, 0, false},
        {m, {""}, nullptr, 0, false},
        {m, {"\xEF\xBB\xBF"}, nullptr, 0, false},
        {m, {"a &lt; b &amp;&amp; c &gt; d"}, "a < b && c > d", kUtf8, false},
        {m, {"&apos;&nbsp;&eacute;&Eacute;"}, "'\xC2\xA0\xC3\xA9\xC3\x89", kUtf8, false},
        {m, {"&#233;&#xE9;&#X41;&#128512;"}, "\xC3\xA9\xC3\xA9&#X41;\xF0\x9F\x98\x80", kUtf8, false},
        {m, {"&#0;&#;&#-65;&#65abc;"}, "&#0;&#;&#-65;A", kUtf8, false},
        {m, {"AT&T, fish &chips and more &amp"}, "AT&T, fish &chips and more &", kUtf8, false},
        {m, {"plain text"}, "plain text", kUtf8, false},  // a new string even when nothing changes
        {m, {std::string("a\0&lt;", 6)}, std::string("a\0<", 3), kUtf8, false},
        {m, {"\xEF\xBB\xBF&amp;"}, "&", kUtf8, false},
        // References to no character stay text rather than spoil the whole result.
        {m, {"a&#xD800;b&#x110000;c&#65;"}, "a&#xD800;b&#x110000;cA", kUtf8, false},
        {m, {Text("&eacute; \xC3\xBC", "utf16")}, "\xC3\xA9 \xC3\xBC", kUtf8, false},
    });
  }
}

TEST(MarkupMethods, EncodingToXML) {
  const char* m = "EncodingToXMLQZT";
  RunMethodCases({
      {m, {nullptr}, nullptr, 0, false},
      {m, {""}, nullptr, 0, false},
      {m, {"plain text \xC3\xA9 \xC3\xBC"}, "plain text \xC3\xA9 \xC3\xBC", kUtf8, true},
      {m, {"a\x01" "b"}, "a\x01" "b", kUtf8, true},
      {m, {Text("\xC3\xA9", "utf16")}, "\xC3\xA9", 0x100, true},  // returned as it is, still UTF-16
      {m, {"a<b & c>d"}, "a&lt;b &amp; c&gt;d", kUtf8, false},
      {m, {"it's"}, "it&#39;s", kUtf8, false},
      {m, {"it's", 2}, "it&#39;s", kUtf8, false},
      {m, {"it's", 1}, "it&apos;s", kUtf8, false},
      {m, {"it's", 3}, "it&apos;s", kUtf8, false},
      {m, {"\"", 1}, "&quot;", kUtf8, false},
      {m, {"<\xC3\xA9>"}, "&lt;\xC3\xA9&gt;", kUtf8, false},
      {m, {"\xF0\x9F\x98\x80&"}, "\xF0\x9F\x98\x80&amp;", kUtf8, false},
      {m, {std::string("<\0\x08\x1F", 4)}, "&lt;", kUtf8, false},
      {m, {"<\t\r\n\x7F\xC2\x85"}, "&lt;\t\r\n\x7F\xC2\x85", kUtf8, false},
      {m, {"\xEF\xBB\xBF<"}, "&lt;", kUtf8, false},
      {m, {std::string("abc\0<", 5)}, "abc&lt;", kUtf8, false},
      {m, {Bytes("E93C", "latin1")}, "\xC3\xA9&lt;", kUtf8, false},
  });
}

TEST(MarkupMethods, ReadinessTestsAgree) {
  struct Case {
    json arg;
    bool ready;
  } cases[] = {
      {nullptr, true},
      {"", true},
      {Bytes("", "ascii"), true},
      {"Hello, world", true},
      {Text("Hello, world", "ascii"), true},
      {Text("Hello, world", "macroman"), true},
      {Text("Hello, world", "cp1252"), true},
      {Text("Hello, world", "latin1"), false},  // not one of the four encodings looked at
      {Text("Hello", "utf16"), false},
      {Text("Hello", "utf32"), false},
      {Bytes("41", "unknown"), false},
      {"a<b", false},
      {"a>b", false},
      {"a&b", false},
      {"it's", false},
      {"say \"x\"", false},
      {"caf\xC3\xA9", false},
      {Bytes("410042", "utf8"), false},
      {"tab\there\x01\x7F", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg.dump());
    for (const char* m : {"StringIsHTMLreadyQZT", "StringIsXMLreadyQZT"}) {
      json out = Call(m, json::array({c.arg}));
      EXPECT_EQ(out["result"], c.ready) << m;
      EXPECT_EQ(out["exception"], nullptr) << m;
    }
  }
}

TEST(MarkupMethods, RemoveHTMLTags) {
  const char* m = "RemoveHTMLTagsQZT";
  const char* w = "RemoveHTMLTagsWithQZT";
  RunMethodCases({
      {m, {nullptr}, nullptr, 0, false},
      {m, {""}, nullptr, 0, false},
      {w, {nullptr, "*"}, nullptr, 0, false},
      {w, {"", "*"}, nullptr, 0, false},
      {m, {"<p><br></p>"}, nullptr, 0, false},
      {m, {"<p>Hello <b>World</b></p>"}, "Hello World", kUtf8, false},
      {w, {"<p>Hello <b>World</b></p>", "*"}, "*Hello *World****", kUtf8, false},
      {w, {"<p>Hello <b>World</b></p>", ""}, "Hello World", kUtf8, false},
      {w, {"<p>Hello <b>World</b></p>", nullptr}, "Hello World", kUtf8, false},
      {w, {"<p>x</p>", std::string("ab\0c", 4)}, "abxabab", kUtf8, false},  // up to the first zero
      {w, {"<p>x</p>", std::string("\0c", 2)}, "x", kUtf8, false},
      {m, {std::string("a\0b", 3)}, "ab", kUtf8, false},
      {m, {"a>b<c>d"}, "a>bd", kUtf8, false},
      {m, {"if x > 5 then"}, "if x > 5 then", kUtf8, false},
      {m, {"x<<b>y>z"}, "xz", kUtf8, false},
      {m, {"a<b c"}, "a", kUtf8, false},
      {w, {"<\xC3\xA9>", "*"}, "**", kUtf8, false},
      {w, {"<b>\xC3\xA9</b>", "\xE2\x80\xA2"}, "\xE2\x80\xA2\xC3\xA9\xE2\x80\xA2\xE2\x80\xA2", kUtf8, false},
      {m, {Text("<i>caf\xC3\xA9</i>", "utf16")}, "caf\xC3\xA9", kUtf8, false},
      {m, {Bytes("3C623EE9", "latin1")}, "\xC3\xA9", kUtf8, false},
      {m, {"&lt;kept&gt;"}, "&lt;kept&gt;", kUtf8, false},
  });
}

json Raised(const char* className, const std::string& message) {
  return {{"class", className}, {"message", message}, {"errorNumber", 0}};
}

// The encoders read UTF-8 and ASCII text as bytes and any other text as the
// code points the host converts it to: the same characters must give the same
// result, the same exception and the argument back alike. Each text goes as
// UTF-8 and as UTF-16 and UTF-32 (whose code points the host makes); texts of
// ASCII also under every ASCII-compatible tag, and texts of Latin-1 letters as
// ISO 8859-1 bytes. The pieces hold what the rules single out: leading and
// inner byte-order marks of both kinds, U+0000 and the other controls, the
// markup characters, DEL and C1 controls, entity names and every UTF-8 width;
// lengths run past the block sizes of every path.
TEST(MarkupMethods, EncodersGiveTheSameForTheSameCharactersInAnyEncoding) {
  static const char* const kPieces[] = {
      "\xEF\xBB\xBF", "\xEF\xBF\xBE", "<", ">", "&", "\"", "'", "" /* U+0000 */, "\x01", "\x1F",
      "\t", "\n", "\r", "\x7F", "abc ", "xyz", "\xC2\x85", "\xC2\xA0", "\xC3\xA9", "\xCF\x91", "\xE2\x82\xAC",
      "\xE4\xB8\xAD", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
  std::mt19937 rng(61);
  std::vector<std::string> texts = {"", "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBB\xBF\xEF\xBF\xBE",
                                    "\xEF\xBB\xBF\xEF\xBF\xBE\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBF\xBE\xEF\xBF\xBE<",
                                    "\xEF\xBF\xBE\xEF\xBB\xBF<", "\xEF\xBF\xBE\xEF\xBF\xBE\xEF\xBF\xBE<",
                                    std::string("\0<", 2), "plain", "caf\xC3\xA9"};
  for (int k = 0; k < 400; ++k) {
    std::string t;
    const size_t pieces = rng() % 4 == 0 ? 40 + rng() % 120 : rng() % 12;
    for (size_t p = 0; p < pieces; ++p) {
      const size_t which = rng() % std::size(kPieces);
      t += which == 7 ? std::string(1, '\0') : std::string(kPieces[which]);
    }
    texts.push_back(t);
  }
  auto same = [](const json& a, const json& b, const std::string& where) {
    EXPECT_EQ(a["exception"], b["exception"]) << where;
    EXPECT_EQ(a["same"], b["same"]) << where;
    EXPECT_EQ(ResultText(a), ResultText(b)) << where;
    if (a["same"] != true) {
      EXPECT_EQ(a["result"], b["result"]) << where;
    }
  };
  size_t compared = 0;
  for (const std::string& t : texts) {
    bool ascii = true, latin1 = true;
    std::string latin1Hex;
    for (size_t i = 0; i < t.size(); ++i) {
      const auto b = static_cast<uint8_t>(t[i]);
      ascii = ascii && b < 0x80;
      char hex[3];
      if (b < 0x80) {
        std::snprintf(hex, sizeof hex, "%02X", b);
      } else if ((b == 0xC2 || b == 0xC3) && i + 1 < t.size()) {
        std::snprintf(hex, sizeof hex, "%02X", ((b & 3) << 6) | (static_cast<uint8_t>(t[++i]) & 0x3F));
      } else {
        latin1 = false;
        break;
      }
      latin1Hex += hex;
    }
    for (const char* m : {"EncodingToHTMLQZT", "EncodingToXMLQZT"})
      for (int64_t options : {0, 1}) {
        const json fromUtf8 = Call(m, {Text(t, "utf8"), options});
        std::vector<std::pair<std::string, json>> others;
        for (const char* e : {"utf16", "utf32"}) others.emplace_back(e, Text(t, e));
        if (ascii)
          for (const char* e : {"ascii", "latin1", "cp1252", "macroman", "unknown"}) others.emplace_back(e, Text(t, e));
        if (latin1 && !ascii) others.emplace_back("latin1 bytes", Bytes(latin1Hex.c_str(), "latin1"));
        for (const auto& [name, arg] : others) {
          const json other = Call(m, {arg, options});
          same(fromUtf8, other, std::string(m) + " " + name + " " + std::to_string(options) + " " + json(t).dump());
          ++compared;
        }
      }
  }
  std::printf("[ COMPARED ] %zu calls of %zu texts\n", compared, texts.size());
}

// Text the host cannot give in the form a method reads is an error the caller
// sees, never empty text: the encoders and the decoder read code points, tag
// removal reads UTF-8, and the exception names the form. The readiness tests
// read only the bytes and the encoding tag, so they answer.
TEST(MarkupMethods, TextTheHostCannotConvertRaisesNamingTheForm) {
  const json unconvertible[] = {
      Bytes("61FF62", "utf8"),                    // ill-formed UTF-8
      Bytes("61C3", "utf8"),                      // cut short
      Bytes("610000D86200", "utf16"),             // a lone surrogate
      Bytes("610000000000110062000000", "utf32"), // past U+10FFFF
      Bytes("61FF62", "ascii"),                   // a byte past 0x7F tagged ASCII
  };
  const json utf32 = Raised("RuntimeException", "The text could not be converted to UTF-32.");
  const json utf8 = Raised("RuntimeException", "The text could not be converted to UTF-8.");
  for (const json& bad : unconvertible) {
    SCOPED_TRACE(bad.dump());
    const std::pair<const char*, json> calls[] = {
        {"EncodingToHTMLQZT", json::array({bad})},   {"EncodingToHTMLQZT", {bad, 1}},
        {"DecodingFromHTMLQZT", json::array({bad})}, {"DecodingFromXMLQZT", json::array({bad})},
        {"EncodingToXMLQZT", json::array({bad})},    {"EncodingToXMLQZT", {bad, 1}},
        {"RemoveHTMLTagsQZT", json::array({bad})},   {"RemoveHTMLTagsWithQZT", {bad, "*"}},
        {"RemoveHTMLTagsWithQZT", {"<a>b", bad}},  // the replacement too
        {"RemoveHTMLTagsWithQZT", {"no tags", bad}},
    };
    for (const auto& [name, args] : calls) {
      const json out = Call(name, args);
      EXPECT_EQ(out["result"], nullptr) << name << " " << args.dump();
      const bool readsUtf8 = std::string_view(name).rfind("RemoveHTMLTags", 0) == 0;
      EXPECT_EQ(out["exception"], readsUtf8 ? utf8 : utf32) << name << " " << args.dump();
    }
    for (const char* name : {"StringIsHTMLreadyQZT", "StringIsXMLreadyQZT"}) {
      const json out = Call(name, json::array({bad}));
      EXPECT_EQ(out["result"], false) << name;
      EXPECT_EQ(out["exception"], nullptr) << name;
    }
  }
}

// A result a host string cannot hold raises the sized "OutOfMemoryException"
// before it is built: the exact size is counted from the tags and the
// replacement's UTF-8 length, so these small arguments never cost gigabytes.
TEST(MarkupMethods, ReplacementsPastWhatAHostStringHoldsRaiseTheSizeOfTheResult) {
  const std::string tag = "<" + std::string(1000, 'a') + ">";
  struct Case {
    json args;
    const char* message;
  } cases[] = {
      {{tag, std::string(2200000, 'x')}, "Failed to allocate 2200000000 bytes of memory."},
      {{"ab" + tag + "cd", std::string(2200000, 'x')}, "Failed to allocate 2200000004 bytes of memory."},
      // 1,100,000 times U+00E9 in UTF-16 is 2,200,000 bytes of UTF-8.
      {{tag, Text([] {
          std::string s;
          for (int i = 0; i < 1100000; ++i) s += "\xC3\xA9";
          return s;
        }(), "utf16")},
       "Failed to allocate 2200000000 bytes of memory."},
      // Just past the limit: 2,147,483,648 bytes.
      {{"<" + std::string(1024, 'a') + ">", std::string(2097152, 'x')}, "Failed to allocate 2147483648 bytes of memory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const json out = Call("RemoveHTMLTagsWithQZT", c.args);
    EXPECT_EQ(out["result"], nullptr);
    EXPECT_EQ(out["exception"], Raised("OutOfMemoryException", c.message));
  }
}

TEST(MarkupMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"EncodingToHTMLQZT", {"Tom & Jerry's caf\xC3\xA9"}},
      {"EncodingToHTMLQZT", {"plain"}},
      {"EncodingToHTMLQZT", json::array({Text(std::string(300, 'x') + "\xD0\x96", "utf16")})},
      {"DecodingFromHTMLQZT", {"a &lt; &#233; &eacute; &#x1F600;"}},
      {"DecodingFromXMLQZT", json::array({Text("&amp;\xC3\xA9", "utf16")})},
      {"EncodingToXMLQZT", {"<\xC3\xA9> it's", 1}},
      {"EncodingToXMLQZT", {std::string(5000, '"')}},
      {"EncodingToXMLQZT", {"plain \xC3\xA9"}},
      {"StringIsHTMLreadyQZT", {"abc"}},
      {"StringIsXMLreadyQZT", {"a<b"}},
      {"RemoveHTMLTagsQZT", {"<p>Hi \xC3\xA9</p>"}},
      {"RemoveHTMLTagsWithQZT", {"<" + std::string(2000, 'x') + ">", "[replaced]"}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
