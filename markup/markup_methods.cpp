// The markup methods: HTML and XML encoding and decoding, the readiness tests
// and tag removal. Each takes the host's values apart, runs its kernel and
// builds the result.
#include <cstdint>
#include <new>
#include <span>
#include <string_view>

#include "markup/html_encoding.h"
#include "markup/markup_decoding.h"
#include "markup/markup_text.h"
#include "markup/readiness.h"
#include "markup/tag_removal.h"
#include "markup/xml_encoding.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_abi.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace qzt {

using namespace internal;
namespace {
// One callable of several, each for its own argument type.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// True when the text's UTF-8 form is exactly what its code points are the
// decoding of and the view reads it itself: ASCII text of any encoding, and
// well-formed UTF-8 (ill-formed UTF-8 has failed the view already, and the
// code-point form raises that as before). The host converts any other text.
bool HasExactUtf8(REALstring s, const rbText& text) {
  return !text.failed() && (text.asciiOnly() || REALGetStringEncoding(s) == enc::kUTF8);
}

// Nil or empty text gives the empty string; when changes(text) is false the
// host gets the very string it passed back (with one more reference);
// otherwise convert gets the text without its leading byte-order mark and
// builds the result.
template <typename Text, typename Changes, typename Convert>
REALstring ConvertForm(REALstring s, Text all, Changes& changes, Convert& convert) {
  if (all.empty()) return nullptr;
  if (!changes(all)) return ReturnArgument(s);
  return convert(WithoutLeadingMark(all));
}

// A method over the code points of s, as ConvertForm says. A text the host
// cannot give as code points throws TextNotConverted, so it never reads as
// empty; the row's guard raises what is thrown.
template <typename Changes, typename Convert>
REALstring ConvertCodePoints(REALstring s, Changes&& changes, Convert&& convert) {
  if (!s) return nullptr;
  rbText text(s);
  return ConvertForm(s, text.UTF32(), changes, convert);
}

// The same over the UTF-8 form where that is exact, with the byte-order
// marks the code-point form lacks dropped from it too; changes and convert
// take either form.
template <typename Changes, typename Convert>
REALstring ConvertText(REALstring s, Changes&& changes, Convert&& convert) {
  if (!s) return nullptr;
  rbText text(s);
  if (HasExactUtf8(s, text)) return ConvertForm(s, WithoutViewMarks(text.UTF8()), changes, convert);
  return ConvertForm(s, text.UTF32(), changes, convert);
}

// A host string (UTF-8 on the host side) from code points; none gives null.
// Against the host's limit a result counts four bytes per code point. The
// code points' room is reused for the UTF-8.
inline REALstring BuildFromCodePoints(std::span<char32_t> codePoints) {
  return REALBuildUnicodeStringFromCodePoints(codePoints.data(), codePoints.size());
}

// Mac Roman (0, also the answer of a host that cannot tell), Windows-1252,
// US-ASCII and UTF-8 are the encodings whose bytes are looked at at all.
bool IsMarkupReadyEncoding(uint32_t encoding) {
  return encoding == enc::kMacRoman || encoding == enc::kCP1252 || encoding == enc::kASCII ||
         encoding == enc::kUTF8;
}
}  // namespace

// The result's exact size is counted first, so a result too large for a host
// string is refused before anything of its size is allocated, and the output
// takes what it needs rather than the worst case per code point. A short
// UTF-8 text takes the worst case instead of a count pass (far below the
// limit, which is still checked).
REALstring EncodingToHTMLQZT(REALstring s, int64_t options) {
  return ConvertText(
      s, [](auto text) { return NeedsHtmlEncoding(text); },
      Overloaded{[&](std::string_view text) {
                   const uint64_t room = HtmlEncodeUtf8Room(text.data(), text.size(), options);
                   CheckResultSize(room - kHtmlEncodeSlack);
                   OutputBuffer<char> out(static_cast<size_t>(room));
                   const size_t n = HtmlEncodeUtf8Into(text.data(), text.size(), options, out.data());
                   return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kASCII);
                 },
                 [&](std::u32string_view text) {
                   const uint64_t length = HtmlEncodedLength(text.data(), text.size(), options);
                   CheckResultSize(length);
                   OutputBuffer<char> out(static_cast<size_t>(length) + kHtmlEncodeSlack);
                   const size_t n = HtmlEncodeInto(text.data(), text.size(), options, out.data());
                   return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kASCII);
                 }});
}

// The result's exact size is counted first, so a result too large for a host
// string is refused before anything of its size is allocated. From UTF-8 the
// result is UTF-8 and the limit is on its bytes; from code points the host
// builds it from its UTF-32 form, four bytes per code point.
REALstring EncodingToXMLQZT(REALstring s, int64_t options) {
  return ConvertText(
      s, [](auto text) { return NeedsXmlEncoding(text); },
      Overloaded{[&](std::string_view text) {
                   const uint64_t length = XmlUtf8EncodedLength(text.data(), text.size(), options);
                   CheckResultSize(length);
                   OutputBuffer<char> out(static_cast<size_t>(length) + kXmlEncodeUtf8Slack);
                   const size_t n = XmlEncodeUtf8Into(text.data(), text.size(), options, out.data());
                   return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUTF8);
                 },
                 [&](std::u32string_view text) {
                   const uint64_t length = XmlEncodedLength(text.data(), text.size(), options);
                   CheckResultSize(4 * length);
                   OutputBuffer<char32_t> out(static_cast<size_t>(length) + kXmlEncodeSlack);
                   return BuildFromCodePoints(
                       {out.data(), XmlEncodeInto(text.data(), text.size(), options, out.data())});
                 }});
}

// Decoding never lengthens the text, so the output takes the text's size in
// code points; the host string is checked against the host's limit as it is
// built.
// Also registered as DecodingFromXMLQZT.
REALstring DecodingFromHTMLQZT(REALstring s) {
  // Always a new string, even when no reference was found.
  return ConvertCodePoints(
      s, [](std::u32string_view) { return true; },
      [](std::u32string_view text) {
        OutputBuffer<char32_t> out(text.size());
        return BuildFromCodePoints({out.data(), DecodeCharacterReferencesInto(text.data(), text.size(), out.data())});
      });
}

bool StringIsHTMLreadyQZT(REALstring s) {
  if (!s) return true;
  if (!IsMarkupReadyEncoding(REALGetStringEncoding(s))) return false;
  rbData input(s);
  return AreMarkupReadyBytes(input.data(), input.size());
}

bool StringIsXMLreadyQZT(REALstring s) { return StringIsHTMLreadyQZT(s); }

// With a replacement the result's exact size is counted first, so a result
// too large for a host string (a long replacement for each byte of a tag) is
// refused before anything of its size is allocated; without one it is never
// longer than the text.
REALstring RemoveHTMLTagsWithQZT(REALstring asciiTextWithTags, REALstring replacement) {
  if (!asciiTextWithTags) return nullptr;
  rbText text(asciiTextWithTags);
  rbText with(replacement);
  const std::string_view textBytes = text.UTF8();
  // The replacement ends at its first zero byte.
  const std::string_view withBytes = with.GetUTF8();
  const uint64_t room = RemoveTagsRoom(textBytes, withBytes.size());
  if (!withBytes.empty()) CheckResultSize(room);
  OutputBuffer<char> out(static_cast<size_t>(room));
  const size_t n = RemoveTagsInto(textBytes, withBytes, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUTF8);
}

REALstring RemoveHTMLTagsQZT(REALstring asciiTextWithTags) { return RemoveHTMLTagsWithQZT(asciiTextWithTags, nullptr); }

}  // namespace qzt
