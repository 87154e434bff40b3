// XML encoding: the five markup characters as entity references, other code
// points kept, so the result is Unicode text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True when text holds one of the five markup characters (U+0000 does not end
// the search). Nothing else makes XmlEncode worth running: control and
// non-ASCII characters alone leave the text as it is.
bool NeedsXmlEncoding(std::u32string_view text);
bool NeedsXmlEncodingPlain(std::u32string_view text);

// Quotation mark, ampersand, less-than and greater-than become "&quot;",
// "&amp;", "&lt;", "&gt;"; the apostrophe "&#39;", or "&apos;" when bit 0 of
// options is set (other bits are ignored). Controls below U+0020 other than
// TAB, LF and CR are dropped; everything from U+007F up passes unchanged.
// Throws std::bad_alloc.
// Example: "it's <é>" gives "it&#39;s &lt;é&gt;".
std::u32string XmlEncode(std::u32string_view text, int64_t options);
