// XML encoding: the five markup characters as entity references, other code
// points kept, so the result is Unicode text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/kernel_paths.h"

namespace qzt {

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

// The exact length in code points of the encoding of the n code points at
// in: the size of the result, known before anything is built.
uint64_t XmlEncodedLength(const char32_t* in, size_t n, int64_t options);

// The same encoding of n code points into out, which has room for their
// XmlEncodedLength plus kXmlEncodeSlack code points: pieces are stored in
// whole slots of 7, and the block steps store 16 at a time. Returns the code
// points written, which is XmlEncodedLength.
size_t XmlEncodeInto(const char32_t* in, size_t n, int64_t options, char32_t* out);
constexpr size_t kXmlEncodeSlack = 16;

// The encoder on each instruction-set path: the plain loop one code point at
// a time (scalar), or sixteen code points at a step (SSE2, NEON).
// XmlEncodeInto runs the path chosen for this process; tests run each one the
// processor has.
using XmlEncodeFn = size_t(const char32_t* in, size_t n, int64_t options, char32_t* out);
extern const KernelPaths<XmlEncodeFn> kXmlEncodePaths;

// The length count on each path: one loop, compiled for the plain
// instruction set and for AVX2 and AVX-512, whose wider vectors sum more code
// points at a step. XmlEncodedLength runs the path chosen for this process.
using XmlEncodedLengthFn = uint64_t(const char32_t* in, size_t n, int64_t options);
extern const KernelPaths<XmlEncodedLengthFn> kXmlEncodedLengthPaths;

}  // namespace qzt
