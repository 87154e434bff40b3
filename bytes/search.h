// Byte search and counting: first byte of a target that lies in a set of byte
// values or value ranges, and non-overlapping occurrences of a byte sequence.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dispatch/kernel_paths.h"

namespace qzt {

// An inclusive range of byte values; start > end matches nothing. Values are
// not clamped, so (-5, 300) holds every byte.
struct ByteRange {
  int64_t start;
  int64_t end;
};

// How a byte's value is read for the range test: 0 to 255, or as a signed
// 8-bit value where 0x80 to 0xFF count as -128 to -1.
enum class ByteValue { kUnsigned, kSigned };

// The set of byte values a search stops at, as a 256-entry membership table
// for the table loop.
class ByteSet {
 public:
  void AddBytes(std::span<const uint8_t> bytes);
  void AddRange(ByteRange range, ByteValue value);

  const std::array<uint8_t, 256>& members() const { return member_; }

 private:
  std::array<uint8_t, 256> member_{};
};

// 1-based position of the first byte of target that equals any byte of find
// or whose value lies in any of the ranges; 0 when none does (also for an
// empty target). Example: "hello" with find "ol" and no ranges gives 3; the
// bytes 61 E9 with the range (-128, -1) read signed give 2.
int64_t FindFirstByte(std::span<const uint8_t> target, std::span<const uint8_t> find,
                      std::span<const ByteRange> ranges, ByteValue value);
// FindFirstByte on each instruction-set path: scalar is a table loop, SSSE3,
// NEON and AVX2 classify 16 or 32 bytes at once by their two nibbles; a set of one
// byte, given as find bytes, goes to memchr on every path. Tests run every path this processor has.
using FindFirstByteFn = int64_t(std::span<const uint8_t> target, std::span<const uint8_t> find,
                                std::span<const ByteRange> ranges, ByteValue value);
extern const KernelPaths<FindFirstByteFn> kFindFirstBytePaths;
// The same by its definition: every byte tested against every range and every
// byte of find in turn. The reference the table scan is checked against.
int64_t FindFirstBytePlain(std::span<const uint8_t> target, std::span<const uint8_t> find,
                           std::span<const ByteRange> ranges, ByteValue value);

// Non-overlapping occurrences of find in s, scanning forward and resuming
// after each match; 0 when find is empty or longer than s. Example: "aaaa"
// holds "aa" twice.
int64_t CountOccurrences(std::span<const uint8_t> s, std::span<const uint8_t> find);
// CountOccurrences on each instruction-set path: scalar finds candidates with
// memchr, SSE2, NEON, AVX2 and AVX-512 compare the first and the last byte
// of find at 16, 32 or 64 starts at once; every candidate is checked whole.
// Tests run every path this processor has.
using CountOccurrencesFn = int64_t(std::span<const uint8_t> s, std::span<const uint8_t> find);
extern const KernelPaths<CountOccurrencesFn> kCountOccurrencesPaths;
// The same by its definition, comparing find at every position.
int64_t CountOccurrencesPlain(std::span<const uint8_t> s, std::span<const uint8_t> find);

}  // namespace qzt
