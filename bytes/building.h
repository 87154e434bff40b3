// Building byte strings: a pattern repeated to a length, printable random
// bytes, non-printable bytes masked, and the three ASCII tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qzt {

// Fills out[0 .. length) with copies of pattern laid end to end, the last one
// cut at length; an empty pattern fills with zero bytes.
// Example: "ab" to length 5 gives "ababa".
void FillRepeated(std::span<const uint8_t> pattern, uint8_t* out, size_t length);
// The same by its definition, out[i] = pattern[i mod size].
void FillRepeatedPlain(std::span<const uint8_t> pattern, uint8_t* out, size_t length);

// Copies the parts one after another into out (room for their total size);
// returns the bytes written.
size_t JoinBytes(std::span<const std::span<const uint8_t>> parts, uint8_t* out);

// Printable bytes are 0x20 to 0x7F (DEL included; TAB, CR and LF are not).
// Copies in to out, writing replacement in place of every other byte.
// Example: "a", TAB, "b" with replacement '.' gives "a.b".
void ReplaceNonPrintable(std::span<const uint8_t> in, uint8_t replacement, uint8_t* out);

// Whether every byte passes the mode's test: 0, below 0x80; 1, printable
// (0x20 to 0x7F); 2, 0x20 or more. Any other mode passes no byte, so the
// answer is true only for no bytes at all. Stops at the first failing block.
bool AllBytesPass(std::span<const uint8_t> bytes, int64_t mode);
// The same by its definition, byte by byte.
bool AllBytesPassPlain(std::span<const uint8_t> bytes, int64_t mode);

// Turns uniformly random bytes into uniformly random printable ASCII in place:
// each byte below 192 becomes 0x20 + (byte mod 96), and every other byte is
// dropped, since keeping it would favour the low 64 values. Returns how many
// bytes were kept, packed at the front.
size_t KeepUniformPrintable(uint8_t* bytes, size_t n);

// n bytes from the system's cryptographic generator; with printable, each is
// uniform over 0x20 to 0x7F. False when the generator fails.
bool FillRandom(uint8_t* out, size_t n, bool printable);

}  // namespace qzt
