// HTML and XML: decoding the encoding gives the text back (minus the control
// characters the encoders remove and a leading byte-order mark), the two
// readiness tests agree and a ready text is returned as it is, and tag removal
// leaves no "<" and no NUL. The kernels on every instruction-set path give
// what their plain loops give, on any code points.
#include "chars/utf8_decoding.h"
#include "fuzz/fuzz_host.h"
#include "markup/html_encoding.h"
#include "markup/markup_decoding.h"
#include "markup/xml_encoding.h"

using namespace qzt;

namespace {

using fuzzhost::Call;
using fuzzhost::Check;
using fuzzhost::json;

bool IsMarkup(uint8_t c) { return c == '"' || c == '&' || c == '\'' || c == '<' || c == '>'; }

// What the text view holds: it drops a leading U+FEFF, then a leading U+FFFE.
std::string_view ViewOf(std::string_view utf8) {
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  if (utf8.substr(0, 3) == "\xEF\xBF\xBE") utf8.remove_prefix(3);
  return utf8;
}

// What an encoder or the decoder that does its work reads: the view less one
// more leading mark of either kind.
std::string DropLeadingMarks(const std::string& utf8) {
  std::string_view s = ViewOf(utf8);
  if (s.substr(0, 3) == "\xEF\xBB\xBF" || s.substr(0, 3) == "\xEF\xBF\xBE") s.remove_prefix(3);
  return std::string(s);
}

// The text an encoder that does encode leaves: no leading byte-order mark, no
// control character but TAB, LF and CR.
std::string Cleaned(const std::string& utf8) {
  const std::string s = DropLeadingMarks(utf8);
  std::string out;
  for (char c : s)
    if (static_cast<uint8_t>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
  return out;
}

// The encoders read UTF-8 as bytes and UTF-32 as the code points the host
// makes: the same characters give the same answer.
void SameAsFromCodePoints(const std::string& text) {
  std::u32string points(text.size(), U'\0');
  points.resize(Utf8ToUtf32(reinterpret_cast<const uint8_t*>(text.data()), text.size(), points.data()));
  const std::string utf32(reinterpret_cast<const char*>(points.data()), 4 * points.size());
  for (const char* m : {"EncodingToHTMLQZT", "EncodingToXMLQZT"})
    for (int64_t options : {0, 1}) {
      const json a = Call(m, json::array({fuzzhost::StringArg(text, "utf8"), options}));
      const json b = Call(m, json::array({fuzzhost::StringArg(utf32, "utf32"), options}));
      const bool agree = a["exception"] == b["exception"] && a["same"] == b["same"] &&
                         (a["same"] == true || a["result"] == b["result"]);
      Check(agree, "an encoder answers UTF-8 text otherwise than its code points", {{"in", a}, {"utf32", b}});
    }
}

void RoundTrips(const std::string& text) {
  SameAsFromCodePoints(text);
  const json s = fuzzhost::StringArg(text, "utf8");
  bool anyMarkup = false, anyHigh = false;
  for (char c : text) {
    anyMarkup = anyMarkup || IsMarkup(static_cast<uint8_t>(c));
    anyHigh = anyHigh || static_cast<uint8_t>(c) >= 0x80;
  }
  const json html = Call("EncodingToHTMLQZT", json::array({s, 0}));
  if (fuzzhost::Refused(html)) return;
  // When what is left after the leading byte-order marks needs no escaping,
  // the argument itself comes back, marks and all, and the round trips below
  // do not describe it.
  if (html["same"] == true) {
    Check(fuzzhost::ResultBytes(html) == text, "HTML encoding handed back something else than its argument", s);
    return;
  }
  for (char c : fuzzhost::ResultBytes(html)) Check(static_cast<uint8_t>(c) < 0x80, "HTML encoding is not ASCII", s);
  const std::string expectedHtml = (anyMarkup || anyHigh) ? Cleaned(text) : DropLeadingMarks(text);
  const json fromHtml = Call("DecodingFromHTMLQZT", json::array({fuzzhost::StringArg(fuzzhost::ResultBytes(html), "ascii")}));
  Check(fuzzhost::ResultBytes(fromHtml) == expectedHtml, "HTML round trip", {{"in", s}, {"encoded", html}, {"decoded", fromHtml}});

  for (int64_t options : {0, 1}) {
    const json xml = Call("EncodingToXMLQZT", json::array({s, options}));
    const std::string encoded = fuzzhost::ResultBytes(xml);
    // A text that is only a byte-order mark holds no characters: the empty string.
    Check(xml["same"] == (!anyMarkup && !ViewOf(text).empty()),
          "XML encoding returns the text itself exactly when nothing is escaped", s);
    const json fromXml = Call("DecodingFromXMLQZT", json::array({fuzzhost::StringArg(encoded, "utf8")}));
    // The encoded text keeps what is not markup, leading marks included, and
    // the decoder drops leading marks again.
    const std::string expectedXml = DropLeadingMarks(anyMarkup ? Cleaned(text) : text);
    Check(fuzzhost::ResultBytes(fromXml) == expectedXml, "XML round trip",
          {{"in", s}, {"options", options}, {"encoded", xml}, {"decoded", fromXml}});
  }
}

void AnyBytes(const std::string& bytes, const char* encoding) {
  const json s = fuzzhost::StringArg(bytes, encoding);
  const json htmlReady = Call("StringIsHTMLreadyQZT", json::array({s}));
  const json xmlReady = Call("StringIsXMLreadyQZT", json::array({s}));
  if (!fuzzhost::Refused(htmlReady)) {
    Check(htmlReady["result"] == xmlReady["result"], "the readiness tests disagree", s);
    if (htmlReady["result"] == true && !bytes.empty()) {
      Check(Call("EncodingToHTMLQZT", json::array({s}))["same"] == true, "a ready text was not returned as it is", s);
      Check(Call("EncodingToXMLQZT", json::array({s}))["same"] == true, "a ready text was not returned as it is", s);
    }
  }
  Call("DecodingFromHTMLQZT", json::array({s}));
  Call("EncodingToHTMLQZT", json::array({s, 1}));
  const json stripped = Call("RemoveHTMLTagsQZT", json::array({s}));
  if (fuzzhost::Refused(stripped)) return;
  const std::string out = fuzzhost::ResultBytes(stripped);
  // Every "<" opens a tag and every NUL is dropped; a stray ">" may be text.
  Check(out.find_first_of(std::string("<\0", 2)) == std::string::npos, "tag removal left a \"<\" or NUL", s);
  Check(Call("RemoveHTMLTagsWithQZT", json::array({s, fuzzhost::StringArg("", "utf8")}))["result"] == stripped["result"],
        "an empty replacement differs from none", s);
}

// Each byte picks a code point from the classes the kernels treat apart, so
// short inputs already hold references, markup, runs and edge values.
std::u32string DrawCodePoints(FuzzedDataProvider& in) {
  static const char32_t kPicks[] = {U'&', U';', U'#', U'x', U'<', U'>', U'"', U'\'', U'a', U'l', U't',
                                    U'm', U'p', U'0', U'9', U'F', U'-', 0,    1,    U'\t', 0x7F, 0x80,
                                    0xE9, 9830, 9999, 10000, 0x4E00, 99999, 100000, 0xFEFF, 0xD800, 0x10FFFF,
                                    0x80000026, 0xFFFFFFFF};
  std::u32string text;
  while (in.remaining_bytes() > 0) {
    const uint8_t b = in.ConsumeIntegral<uint8_t>();
    text += b < 0xC0 ? kPicks[b % std::size(kPicks)] : static_cast<char32_t>(in.ConsumeIntegral<uint32_t>());
  }
  return text;
}

void FastPathsAgree(const std::u32string& text) {
  const size_t n = text.size();
  const std::u32string decoded = DecodeCharacterReferencesPlain(text);
  const uint64_t plainLength = kUtf32Utf8LengthPaths.Plain().run(text.data(), n);
  for (const auto& path : fuzzhost::RunnablePaths(kUtf32Utf8LengthPaths))
    Check(path.run(text.data(), n) == plainLength,
          std::string("the UTF-8 length of code points differs from the plain count on ") + path.name);
  std::string plainUtf8;
  const uint64_t utf8Length = Utf32Utf8Length(text.data(), n);
  if (utf8Length != UINT64_MAX) {
    plainUtf8.resize(utf8Length);
    kUtf32ToUtf8Paths.Plain().run(text.data(), n, plainUtf8.data());
    for (const auto& path : fuzzhost::RunnablePaths(kUtf32ToUtf8Paths)) {
      std::string utf8(utf8Length, '\0');
      Check(path.run(text.data(), n, utf8.data()) == utf8Length && utf8 == plainUtf8,
            std::string("code points written as UTF-8 differ from the plain loop on ") + path.name);
    }
  }
  for (int64_t options : {0, 1}) {
    const size_t htmlLength = kHtmlEncodedLengthPaths.Plain().run(text.data(), n, options);
    for (const auto& path : fuzzhost::RunnablePaths(kHtmlEncodedLengthPaths))
      Check(path.run(text.data(), n, options) == htmlLength,
            std::string("the HTML length count differs from the plain loop on ") + path.name);
    std::string plainHtml(htmlLength + kHtmlEncodeSlack, '\0');
    plainHtml.resize(kHtmlEncodePaths.Plain().run(text.data(), n, options, plainHtml.data()));
    Check(plainHtml.size() == htmlLength, "HTML encoding is not the length counted for it");
    for (const auto& path : fuzzhost::RunnablePaths(kHtmlEncodePaths)) {
      std::string html(htmlLength + kHtmlEncodeSlack, '\0');
      html.resize(path.run(text.data(), n, options, html.data()));
      Check(html == plainHtml, std::string("HTML encoding differs from the plain loop on ") + path.name);
    }
    const size_t xmlLength = kXmlEncodedLengthPaths.Plain().run(text.data(), n, options);
    for (const auto& path : fuzzhost::RunnablePaths(kXmlEncodedLengthPaths))
      Check(path.run(text.data(), n, options) == xmlLength,
            std::string("the XML length count differs from the plain loop on ") + path.name);
    std::u32string plainXml(xmlLength + kXmlEncodeSlack, U'\0');
    plainXml.resize(kXmlEncodePaths.Plain().run(text.data(), n, options, plainXml.data()));
    Check(plainXml.size() == xmlLength, "XML encoding is not the length counted for it");
    for (const auto& path : fuzzhost::RunnablePaths(kXmlEncodePaths)) {
      std::u32string xml(xmlLength + kXmlEncodeSlack, U'\0');
      xml.resize(path.run(text.data(), n, options, xml.data()));
      Check(xml == plainXml, std::string("XML encoding differs from the plain loop on ") + path.name);
    }
    // Scalar values only: the UTF-8 encoders on their UTF-8 against the
    // code-point encoders (XML's result as UTF-8), every path.
    if (utf8Length == UINT64_MAX) continue;
    for (const auto& path : fuzzhost::RunnablePaths(kHtmlUtf8EncodedLengthPaths))
      Check(path.run(plainUtf8.data(), plainUtf8.size(), options) == htmlLength,
            std::string("the HTML length count of UTF-8 differs from the code points' on ") + path.name);
    for (const auto& path : fuzzhost::RunnablePaths(kHtmlEncodeUtf8Paths)) {
      std::string html(HtmlEncodeUtf8Room(plainUtf8.data(), plainUtf8.size(), options), '\0');
      html.resize(path.run(plainUtf8.data(), plainUtf8.size(), options, html.data()));
      Check(html == plainHtml, std::string("HTML encoding of UTF-8 differs from the code points' on ") + path.name);
    }
    std::string xmlUtf8(4 * plainXml.size(), '\0');
    xmlUtf8.resize(Utf32ToUtf8(plainXml.data(), plainXml.size(), xmlUtf8.data()));
    for (const auto& path : fuzzhost::RunnablePaths(kXmlUtf8EncodedLengthPaths))
      Check(path.run(plainUtf8.data(), plainUtf8.size(), options) == xmlUtf8.size(),
            std::string("the XML length count of UTF-8 differs from the code points' on ") + path.name);
    for (const auto& path : fuzzhost::RunnablePaths(kXmlEncodeUtf8Paths)) {
      std::string xml(xmlUtf8.size() + kXmlEncodeUtf8Slack, '\0');
      xml.resize(path.run(plainUtf8.data(), plainUtf8.size(), options, xml.data()));
      Check(xml == xmlUtf8, std::string("XML encoding of UTF-8 differs from the code points' on ") + path.name);
    }
  }
  for (const auto& path : fuzzhost::RunnablePaths(kDecodeCharacterReferencesPaths)) {
    std::u32string out(n, U'\0');
    out.resize(path.run(text.data(), n, out.data()));
    Check(out == decoded, std::string("decoding differs from the plain walk on ") + path.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t mode = in.ConsumeIntegral<uint8_t>() % 3;
  if (mode == 2) {
    FastPathsAgree(DrawCodePoints(in));
  } else if (mode == 1) {
    RoundTrips(fuzzhost::DrawUtf8(in));
  } else {
    const char* encoding = fuzzhost::kEncodings[in.ConsumeIntegral<uint8_t>() % std::size(fuzzhost::kEncodings)];
    AnyBytes(in.ConsumeRemainingBytesAsString(), encoding);
  }
  return 0;
}
