// Text forms made in the plugin: well-formed UTF-8 decoded to UTF-32 or
// UTF-16, ISO 8859-1 widened or written as UTF-8, and code points written as
// UTF-8. The text views use them for strings the host tags UTF-8, ASCII or
// ISO 8859-1, and results built from code points use them, in place of the
// host's conversions, which give the same text. The decoders read text that
// was checked to be well-formed (Utf8ValidPrefix) and do not check it again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch/kernel_paths.h"

namespace qzt {

// The code points of well-formed UTF-8: its bytes that are not 10xxxxxx.
// Example: "a\xC3\xA9" gives 2.
size_t Utf8CodePointCount(const uint8_t* in, size_t n);
// The UTF-16 units of well-formed UTF-8: one per code point and one more for
// each four-byte sequence. Example: F0 9F 98 80 gives 2.
size_t Utf8Utf16Length(const uint8_t* in, size_t n);

// The code points of well-formed UTF-8 into out, which has room for
// Utf8CodePointCount of them; returns that count. Example: E2 82 AC gives
// U+20AC.
size_t Utf8ToUtf32(const uint8_t* in, size_t n, char32_t* out);
// The same as UTF-16 units into room for Utf8Utf16Length; a code point past
// U+FFFF becomes a surrogate pair. Returns the units written.
size_t Utf8ToUtf16(const uint8_t* in, size_t n, char16_t* out);

// The decoders on each instruction-set path: the plain loop (eight ASCII
// bytes at a step, one sequence at a time otherwise) and with AVX-512 VBMI2
// sixteen sequences of any length per step, gathered from 64 bytes by byte
// permutes (sixty-four at a step for ASCII). Tests run each path the
// processor has.
using Utf8ToUtf32Fn = size_t(const uint8_t* in, size_t n, char32_t* out);
using Utf8ToUtf16Fn = size_t(const uint8_t* in, size_t n, char16_t* out);
extern const KernelPaths<Utf8ToUtf32Fn> kUtf8ToUtf32Paths;
extern const KernelPaths<Utf8ToUtf16Fn> kUtf8ToUtf16Paths;

// ISO 8859-1: every byte is the code point of its value.
// The UTF-8 length of n bytes: one more byte for each byte above 0x7F.
size_t Latin1Utf8Length(const uint8_t* in, size_t n);
// The UTF-8 form into room for Latin1Utf8Length bytes; returns that length.
// Example: "caf\xE9" gives "caf\xC3\xA9".
size_t Latin1ToUtf8(const uint8_t* in, size_t n, char* out);
// Each byte as one unit of out (16 or 32 bits).
void WidenBytes(const uint8_t* in, size_t n, char16_t* out);
void WidenBytes(const uint8_t* in, size_t n, char32_t* out);

// Code points to UTF-8, as the host converts a UTF-32 result.
// The UTF-8 length of n code points, or UINT64_MAX when one of them is not a
// Unicode scalar value (a surrogate, or past U+10FFFF), which UTF-8 cannot
// hold. Example: U+0041 U+00E9 U+1F600 gives 7.
uint64_t Utf32Utf8Length(const char32_t* in, size_t n);
// The count on each path: one loop, compiled for the plain instruction set
// and for AVX2 and AVX-512, whose wider vectors take more code points a step.
using Utf32Utf8LengthFn = uint64_t(const char32_t* in, size_t n);
extern const KernelPaths<Utf32Utf8LengthFn> kUtf32Utf8LengthPaths;
// The UTF-8 form of n scalar values into room for their Utf32Utf8Length;
// returns that length. out may be in itself: the UTF-8 of the first k code
// points never takes more than their 4k bytes, so nothing is overwritten
// before it is read.
size_t Utf32ToUtf8(const char32_t* in, size_t n, char* out);
// The writer on each path: the plain loop (four ASCII code points at a step,
// one code point at a time otherwise) and with AVX-512 sixteen ASCII code
// points in one store. Tests run each path the processor has.
using Utf32ToUtf8Fn = size_t(const char32_t* in, size_t n, char* out);
extern const KernelPaths<Utf32ToUtf8Fn> kUtf32ToUtf8Paths;

}  // namespace qzt
