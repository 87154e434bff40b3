// Decoding of character references in HTML and XML text: named ("&eacute;"),
// decimal ("&#233;") and hexadecimal ("&#xE9;").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dispatch/kernel_paths.h"

namespace qzt {

// Replaces every character reference in text by its code point. Lenient: what
// is no valid reference is copied as it stands, ampersand included.
// - The candidate is what lies between an ampersand and the next semicolon
//   among the nine code points after it; where the text ends first, the rest
//   of the text (at most 8 code points) counts as if a semicolon followed.
// - Names are the HTML 4.01 entities plus "apos", matched exactly and
//   case-sensitively.
// - "&#" takes decimal digits, "&#x" (lower-case x only) hexadecimal ones;
//   whatever follows the digits up to the semicolon is skipped. No digit, a
//   minus sign anywhere among the digits, or a value that is no Unicode
//   scalar value (0, a surrogate, past U+10FFFF): no reference.
// Never longer than text. Throws std::bad_alloc.
// Example: "a &lt; b &amp;&amp; &#65abc; AT&T" gives "a < b && A AT&T".
std::u32string DecodeCharacterReferences(std::u32string_view text);

// The same decoding of n code points into out (room for n code points);
// returns the code points written.
size_t DecodeCharacterReferencesInto(const char32_t* in, size_t n, char32_t* out);

// The decoder on each instruction-set path: runs without an ampersand are
// copied one code point at a time (scalar), or sixteen at a step (SSE2,
// AVX-512); the code points after an ampersand are read as bytes on every
// path. DecodeCharacterReferencesInto runs the path chosen for this process.
using DecodeCharacterReferencesFn = size_t(const char32_t* in, size_t n, char32_t* out);
extern const KernelPaths<DecodeCharacterReferencesFn> kDecodeCharacterReferencesPaths;

// The plain walk that defines the result, one code point at a time; every
// path above must match it (tests compare them).
std::u32string DecodeCharacterReferencesPlain(std::u32string_view text);

}  // namespace qzt
