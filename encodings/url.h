// Percent-encoding of bytes for URLs and form bodies, and its lenient decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch/kernel_paths.h"

namespace qzt {

// The exact length of the encoding of n bytes: one byte for each byte that
// stays, three for each escaped one.
uint64_t UrlEncodedLength(const uint8_t* in, size_t n, int64_t options);

// The bytes the encoder may write past the encoded length (whole stores).
inline constexpr size_t kUrlEncodeSpare = 8;

// Encodes n bytes into out, which has room for
// UrlEncodedLength(in, n, options) + kUrlEncodeSpare bytes. Unreserved
// bytes (letters, digits and "!*-.@_") stay; every other byte becomes "%XX"
// in upper case. options & 3 picks space and plus: 0 and 3 give "%20" and "+",
// 1 gives "+" and "%2B", 2 gives "%20" and "%2B". Returns the bytes written.
// Example: "a b+c" with options 1 gives "a+b%2Bc".
size_t UrlEncode(const uint8_t* in, size_t n, int64_t options, uint8_t* out);

// Decodes n bytes into out (room for n bytes). "%" takes the next two bytes as
// digits whatever they are; a byte that is not a hex digit counts 0, and a
// digit past the end of the input counts 0 and ends the scan. With
// plusAsSpace, "+" becomes a space. Returns the bytes written.
// Example: "%%41" gives 0x04 then "1"; "%4" gives 0x40.
size_t UrlDecode(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out);

// The plain one-byte-at-a-time loops that define both results; the fast paths
// above must match them byte for byte (tests compare them).
size_t UrlEncodeScalar(const uint8_t* in, size_t n, int64_t options, uint8_t* out);
size_t UrlDecodeScalar(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out);

// Both on each instruction-set path (SSSE3: sixteen bytes a step; AVX-512:
// 64 when decoding; scalar: the plain loops). UrlEncode and UrlDecode run the
// path chosen for this process; tests run each one it has.
using UrlEncodeFn = size_t(const uint8_t* in, size_t n, int64_t options, uint8_t* out);
using UrlDecodeFn = size_t(const uint8_t* in, size_t n, bool plusAsSpace, uint8_t* out);
extern const KernelPaths<UrlEncodeFn> kUrlEncodePaths;
extern const KernelPaths<UrlDecodeFn> kUrlDecodePaths;

}  // namespace qzt
