// HTML encoding: any text to pure ASCII, with markup characters and every code
// point above U+007F as character references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/kernel_paths.h"

namespace qzt {

// True when HtmlEncode could change the text: it holds one of the five markup
// characters or a code point above U+007F. Control characters alone do not
// count, so a text with only those is left as it is. U+0000 does not end the
// search. The plain loop beside it must give the same answer.
bool NeedsHtmlEncoding(std::u32string_view text);
bool NeedsHtmlEncodingPlain(std::u32string_view text);

// The ASCII encoding of text. Bit 0 of options clear: quotation mark,
// ampersand, less-than and greater-than become "&quot;", "&amp;", "&lt;",
// "&gt;", the apostrophe "&#39;"; bit 0 set: the five are copied as they are.
// Above U+007F a code point with an HTML 4.01 entity becomes "&name;", any
// other "&#decimal;" (unsigned, so even values past U+10FFFF stay readable).
// Controls below U+0020 other than TAB, LF and CR are dropped; DEL is kept.
// Other bits of options are ignored. Throws std::bad_alloc.
// Example: "Tom & Jerry's café" gives "Tom &amp; Jerry&#39;s caf&eacute;".
std::string HtmlEncode(std::u32string_view text, int64_t options);

// The exact length in bytes of the encoding of the n code points at in: the
// size of the result, known before anything is built. 64-bit, so a result
// past what a host string holds is counted, not wrapped.
uint64_t HtmlEncodedLength(const char32_t* in, size_t n, int64_t options);

// The same encoding of n code points into out, which has room for their
// HtmlEncodedLength plus kHtmlEncodeSlack bytes: pieces are stored in whole
// slots, and the block steps store up to 128 bytes past the output so far.
// Returns the bytes written, which is HtmlEncodedLength.
size_t HtmlEncodeInto(const char32_t* in, size_t n, int64_t options, char* out);
constexpr size_t kHtmlEncodeSlack = 128;

// The encoder on each instruction-set path: the plain loop one code point at
// a time (scalar), blocks of sixteen ASCII code points without a branch each
// (SSE2, NEON), and with AVX-512 sixteen five-digit references at a step, with VBMI
// the ASCII blocks by byte permutes too. HtmlEncodeInto runs the path chosen
// for this process; tests run each one the processor has.
using HtmlEncodeFn = size_t(const char32_t* in, size_t n, int64_t options, char* out);
extern const KernelPaths<HtmlEncodeFn> kHtmlEncodePaths;

// The length count on each path: the plain loop (sixteen ASCII code points
// summed without a branch, others one at a time) and with AVX-512 sixteen
// code points of any kind at a step, their lengths gathered from a table by
// code point. HtmlEncodedLength runs the path chosen for this process.
using HtmlEncodedLengthFn = uint64_t(const char32_t* in, size_t n, int64_t options);
extern const KernelPaths<HtmlEncodedLengthFn> kHtmlEncodedLengthPaths;

// The same encoding of UTF-8 text, for text whose code points are the
// decoding of these bytes: ASCII bytes by their pieces, each multi-byte
// sequence decoded and written as its code point is. Gives what HtmlEncode
// gives on the decoded text. The text must be well-formed UTF-8 (the methods
// pass only text the view has checked): on other bytes the count may fall
// short of what is written.
bool NeedsHtmlEncoding(std::string_view utf8);
std::string HtmlEncodeUtf8(std::string_view utf8, int64_t options);

// The exact length in bytes of the encoding of the n bytes at in.
uint64_t HtmlUtf8EncodedLength(const char* in, size_t n, int64_t options);

// The room HtmlEncodeUtf8Into needs for the n bytes at in, kHtmlEncodeSlack
// included: up to kHtmlShortUtf8 bytes the most any text of n bytes takes (six
// bytes a byte), so that a short text is not read twice; past that the exact
// length.
uint64_t HtmlEncodeUtf8Room(const char* in, size_t n, int64_t options);
constexpr size_t kHtmlShortUtf8 = 64;

// The encoding of n bytes into out, which has the room above. Returns the
// bytes written, which is HtmlUtf8EncodedLength.
size_t HtmlEncodeUtf8Into(const char* in, size_t n, int64_t options, char* out);

// The encoder on each path: the plain loop a byte or sequence at a time,
// blocks of sixteen ASCII bytes without a branch each (SSE2, NEON) or by byte
// permutes (AVX-512 VBMI2). The count: the plain loop, compiled for the plain
// instruction set and AVX2.
using HtmlEncodeUtf8Fn = size_t(const char* in, size_t n, int64_t options, char* out);
extern const KernelPaths<HtmlEncodeUtf8Fn> kHtmlEncodeUtf8Paths;
using HtmlUtf8EncodedLengthFn = uint64_t(const char* in, size_t n, int64_t options);
extern const KernelPaths<HtmlUtf8EncodedLengthFn> kHtmlUtf8EncodedLengthPaths;

}  // namespace qzt
