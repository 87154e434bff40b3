// Mail helpers: e-mail subjects as one UTF-8 "Q" encoded word, and decoding of
// yEnc payload bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dispatch/kernel_paths.h"

namespace qzt {

// A subject needs encoding unless every byte lies from 0x20 to 0x7F.
bool SubjectNeedsEncoding(std::string_view utf8);

// The exact length of the word EncodeSubjectWord writes for utf8.
uint64_t SubjectWordLength(std::string_view utf8);

// Writes "=?utf-8?Q?", the bytes, "?=" into out (room for
// SubjectWordLength(utf8) bytes) and returns its end: a space becomes "_";
// "_", "=", "?", the control bytes 0x00 to 0x1F and 0x7F, and bytes from 0x80
// up become "=" and two upper-case hex digits; every other byte stays. One
// word, never folded.
// Example: "ä a_b=c" gives "=?utf-8?Q?=C3=A4_a=5Fb=3Dc?=".
uint8_t* EncodeSubjectWord(std::string_view utf8, uint8_t* out);

// Decodes n yEnc payload bytes into out (room for n bytes) and returns the
// count: each byte less 42, and after "=" the next byte less 106, both modulo
// 256. Every byte counts, line breaks included; a "=" as the last byte gives
// nothing. YDecodeScalar is the byte-at-a-time reference that the others must
// match.
// Example: "=y" gives 0x0F; 0x2A gives 0x00.
size_t YDecode(const uint8_t* in, size_t n, uint8_t* out);
size_t YDecodeScalar(const uint8_t* in, size_t n, uint8_t* out);

// The decoder on each instruction-set path (AVX-512: 64 bytes a step; SSSE3:
// 16; scalar: 16-byte blocks without "=" in plain code, others byte by byte).
// YDecode runs the path chosen for this process; tests run each one the
// processor has against YDecodeScalar.
using YDecodeFn = size_t(const uint8_t* in, size_t n, uint8_t* out);
extern const KernelPaths<YDecodeFn> kYDecodePaths;

}  // namespace qzt
