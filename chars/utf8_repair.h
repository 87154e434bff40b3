// UTF-8 well-formedness (the one test that repair and string extraction share)
// and the repair kernel that replaces every byte where no sequence starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/kernel_paths.h"

namespace qzt {

namespace utf8_detail {
// What a lead byte announces: the sequence length (0: never a lead) and the
// range its second byte must lie in. The rows follow the Unicode Standard's
// table of well-formed UTF-8 byte sequences; third and fourth bytes are always
// 80..BF.
struct Lead {
  uint8_t length;
  uint8_t secondLow;
  uint8_t secondHigh;
};
inline constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> t{};
  auto rows = [&t](unsigned first, unsigned last, uint8_t length, uint8_t low, uint8_t high) {
    for (unsigned b = first; b <= last; ++b) t[b] = {length, low, high};
  };
  rows(0x00, 0x7F, 1, 0x00, 0xFF);
  rows(0xC2, 0xDF, 2, 0x80, 0xBF);
  rows(0xE0, 0xE0, 3, 0xA0, 0xBF);
  rows(0xE1, 0xEC, 3, 0x80, 0xBF);
  rows(0xED, 0xED, 3, 0x80, 0x9F);
  rows(0xEE, 0xEF, 3, 0x80, 0xBF);
  rows(0xF0, 0xF0, 4, 0x90, 0xBF);
  rows(0xF1, 0xF3, 4, 0x80, 0xBF);
  rows(0xF4, 0xF4, 4, 0x80, 0x8F);
  return t;
}();
}  // namespace utf8_detail

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at p, or 0
// when none does: overlong forms, encoded surrogates, values past U+10FFFF,
// stray continuation bytes and sequences cut off by the end (avail bytes are
// readable, avail >= 1) all give 0. Never reads past p[avail - 1].
// Example: E2 82 AC gives 3; E2 82 with avail 2 gives 0; ED A0 80 gives 0.
inline size_t Utf8SequenceLength(const uint8_t* p, size_t avail) {
  const uint8_t b0 = p[0];
  if (b0 < 0x80) return 1;
  const utf8_detail::Lead lead = utf8_detail::kLeads[b0];
  if (lead.length == 0 || avail < lead.length) return 0;
  if (p[1] < lead.secondLow || p[1] > lead.secondHigh) return 0;
  if (lead.length >= 3 && (p[2] & 0xC0) != 0x80) return 0;
  if (lead.length == 4 && (p[3] & 0xC0) != 0x80) return 0;
  return lead.length;
}

// The length of the longest prefix of in[0, n) made of whole well-formed
// sequences: n when all of it is UTF-8, else the offset of the first byte at
// which no sequence starts. Takes the fastest path this processor has.
size_t Utf8ValidPrefix(const uint8_t* in, size_t n);
// The same answer on each instruction-set path: AVX-512 checks 64 bytes a
// vector, AVX2 32, SSSE3 and NEON 16, each by table lookups on byte pairs; the plain
// path skips ASCII sixteen bytes at a time and runs a branch-free automaton
// over the rest. Tests run each path the processor has.
using Utf8ValidPrefixFn = size_t(const uint8_t* in, size_t n);
extern const KernelPaths<Utf8ValidPrefixFn> kUtf8ValidPrefixPaths;
// The same answer, one sequence at a time; the reference for the fast paths.
size_t Utf8ValidPrefixScalar(const uint8_t* in, size_t n);

// Writes in[0, n) to out with every well-formed sequence copied unchanged and
// one copy of replacement for each byte at which none starts, and returns the
// bytes written; the scan goes on at the very next byte, so each byte of a
// broken sequence is judged alone. out has room for Utf8RepairedSize(n,
// Utf8BadByteCount(in, n), replacement.size()) bytes.
// Example: E1 80 41 with replacement "?" writes "??A" and returns 3.
size_t Utf8Repair(const uint8_t* in, size_t n, std::string_view replacement, uint8_t* out);
// How many bytes of in[0, n) Utf8Repair replaces: those at which no
// well-formed sequence starts. Example: E1 80 41 gives 2.
size_t Utf8BadByteCount(const uint8_t* in, size_t n);
// Both on each instruction-set path: AVX-512 marks every bad byte of a
// 64-byte block at once and repairs the block without leaving the vector
// loop; the plain path runs the prefix check up to each bad byte and judges
// the bytes after it one at a time. Tests run each path the processor has.
using Utf8RepairFn = size_t(const uint8_t* in, size_t n, std::string_view replacement, uint8_t* out);
extern const KernelPaths<Utf8RepairFn> kUtf8RepairPaths;
using Utf8BadByteCountFn = size_t(const uint8_t* in, size_t n);
extern const KernelPaths<Utf8BadByteCountFn> kUtf8BadByteCountPaths;
// The size of the repaired text of n bytes of which badBytes are replaced by
// a text of replacementLength bytes each; UINT64_MAX when that does not fit in
// 64 bits.
uint64_t Utf8RepairedSize(size_t n, size_t badBytes, size_t replacementLength);

}  // namespace qzt
