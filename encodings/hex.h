// Hexadecimal encoding of bytes, and its strict-pairing lenient decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch/kernel_paths.h"

namespace qzt {

// Writes two upper-case digits per byte into out (room for 2 * n bytes).
// Example: "Hello" gives "48656C6C6F".
void HexEncode(const uint8_t* in, size_t n, uint8_t* out);

// Pairs characters from the start, nothing skipped: n / 2 bytes into out, each
// (value of the first * 16 + value of the second), with every character that
// is not a hex digit counting 0. An odd last character is ignored.
// Example: "41 42" gives 0x41 0x04.
void HexDecode(const uint8_t* in, size_t n, uint8_t* out);

// The plain one-byte-at-a-time loops that define both results; the fast paths
// above must match them byte for byte (tests compare them).
void HexEncodeScalar(const uint8_t* in, size_t n, uint8_t* out);
void HexDecodeScalar(const uint8_t* in, size_t n, uint8_t* out);

// Both directions on each instruction-set path (SSE2: sixteen bytes a step;
// AVX-512: 32; scalar: the plain loop). HexEncode and HexDecode run the path
// chosen for this process; tests run each one the processor has.
using HexFn = void(const uint8_t* in, size_t n, uint8_t* out);
extern const KernelPaths<HexFn> kHexEncodePaths;
extern const KernelPaths<HexFn> kHexDecodePaths;

}  // namespace qzt
