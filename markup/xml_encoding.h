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

// The same encoding of UTF-8 text straight to UTF-8, for text whose code
// points are the decoding of these bytes: the rules above on bytes, every byte
// from 0x80 up (every byte of a multi-byte sequence) copied. Gives the UTF-8
// of what XmlEncode gives on the decoded text.
bool NeedsXmlEncoding(std::string_view utf8);
std::string XmlEncodeUtf8(std::string_view utf8, int64_t options);

// The exact length in bytes of the encoding of the n bytes at in.
uint64_t XmlUtf8EncodedLength(const char* in, size_t n, int64_t options);

// The encoding of n bytes into out, which has room for their
// XmlUtf8EncodedLength plus kXmlEncodeUtf8Slack bytes: the block steps store
// whole vectors of up to 64 bytes. Returns the bytes written, which is
// XmlUtf8EncodedLength.
size_t XmlEncodeUtf8Into(const char* in, size_t n, int64_t options, char* out);
constexpr size_t kXmlEncodeUtf8Slack = 64;

// The encoder and the count on each path: the plain loop a byte at a time,
// and blocks of 16, 32 or 64 bytes (SSE2 or NEON, AVX2, AVX-512), stored
// whole up to each byte that changes, or counted by vector compares.
using XmlEncodeUtf8Fn = size_t(const char* in, size_t n, int64_t options, char* out);
extern const KernelPaths<XmlEncodeUtf8Fn> kXmlEncodeUtf8Paths;
using XmlUtf8EncodedLengthFn = uint64_t(const char* in, size_t n, int64_t options);
extern const KernelPaths<XmlUtf8EncodedLengthFn> kXmlUtf8EncodedLengthPaths;

}  // namespace qzt
