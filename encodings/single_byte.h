// ISO 8859-1 and Windows-1252: the byte-to-Unicode tables, and conversion of
// UTF-16 text to their bytes and of their bytes to UTF-16 text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dispatch/kernel_paths.h"

namespace qzt {

using SingleByteTable = std::array<uint16_t, 256>;

// Entry b is the UTF-16 code unit of byte b.
inline constexpr SingleByteTable escapecharsISO8859 = [] {
  SingleByteTable t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<uint16_t>(b);
  return t;
}();

// Like ISO 8859-1 except for 0x80 to 0x9F; the five bytes that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) hold 0.
inline constexpr SingleByteTable escapecharsCP1252 = [] {
  constexpr uint16_t k80to9F[32] = {
      0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,  // 88-8F
      0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,  // 98-9F
  };
  SingleByteTable t = escapecharsISO8859;
  for (unsigned b = 0; b < 32; ++b) t[0x80 + b] = k80to9F[b];
  return t;
}();

// A table with its reverse: the byte of each code unit that the table holds,
// taking the lowest byte when a unit occurs more than once (so U+0000 is
// always 0x00).
struct SingleByteCharset {
  static constexpr int kMaxHigh = 256;
  struct HighEntry {
    uint16_t unit;
    uint8_t byte;
  };

  SingleByteTable toUnicode;
  std::array<int16_t, 256> lowByte;  // byte of units below 0x100, -1 when none
  std::array<HighEntry, kMaxHigh> high;  // units from 0x100 up, in byte order
  int highCount;
  uint16_t highMin, highMax;  // the range of the high units (empty: min > max)
  // The shape the block paths rely on: every byte outside 0x80 to 0x9F is its
  // own code unit both ways, and the units 0x80 to 0x9F are either all their
  // own bytes (c1Direct) or all absent from the set.
  bool blockShape;
  bool c1Direct;
  // A collision-free hash of the high units into 64 slots, when one was
  // found: slot (unit * hashMultiplier mod 2^16) >> 10 holds the unit and its
  // byte; empty slots hold unit 0, which is never a high unit.
  bool hashed;
  uint16_t hashMultiplier;
  std::array<uint16_t, 64> hashUnit;
  std::array<uint16_t, 64> hashByte;

  static constexpr int Slot(uint16_t unit, uint16_t multiplier) {
    return static_cast<uint16_t>(unit * multiplier) >> 10;
  }

  // The byte of unit, or -1 when the set has none.
  constexpr int ByteOf(uint16_t unit) const {
    if (unit < 0x100) return lowByte[unit];
    if (unit < highMin || unit > highMax) return -1;
    if (hashed) {
      const int slot = Slot(unit, hashMultiplier);
      return hashUnit[slot] == unit ? hashByte[slot] : -1;
    }
    for (int i = 0; i < highCount; ++i)
      if (high[i].unit == unit) return high[i].byte;
    return -1;
  }
};

constexpr SingleByteCharset MakeSingleByteCharset(const SingleByteTable& table) {
  SingleByteCharset set{table, {}, {}, 0, 0xFFFF, 0, false, false, false, 0, {}, {}};
  for (auto& b : set.lowByte) b = -1;
  for (int b = 0; b < 256; ++b) {
    const uint16_t unit = table[b];
    if (set.ByteOf(unit) >= 0) continue;  // an earlier byte has it
    if (unit < 0x100) {
      set.lowByte[unit] = static_cast<int16_t>(b);
    } else {
      set.high[set.highCount++] = {unit, static_cast<uint8_t>(b)};
      if (unit < set.highMin) set.highMin = unit;
      if (unit > set.highMax) set.highMax = unit;
    }
  }
  bool identityOutsideC1 = true, c1Own = true, c1Absent = true;
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x80 && b < 0xA0) {
      c1Own = c1Own && set.lowByte[b] == b;
      c1Absent = c1Absent && set.lowByte[b] < 0;
    } else {
      identityOutsideC1 = identityOutsideC1 && table[b] == b && set.lowByte[b] == b;
    }
  }
  set.blockShape = identityOutsideC1 && (c1Own || c1Absent);
  set.c1Direct = c1Own;
  // The first odd multiplier that spreads the high units over distinct slots.
  for (uint32_t m = 1; m < 0x10000 && set.highCount > 0 && !set.hashed; m += 2) {
    std::array<bool, 64> used{};
    bool distinct = true;
    for (int i = 0; i < set.highCount && distinct; ++i) {
      const int slot = SingleByteCharset::Slot(set.high[i].unit, static_cast<uint16_t>(m));
      distinct = !used[slot];
      used[slot] = true;
    }
    if (!distinct) continue;
    set.hashed = true;
    set.hashMultiplier = static_cast<uint16_t>(m);
    for (int i = 0; i < set.highCount; ++i) {
      const int slot = SingleByteCharset::Slot(set.high[i].unit, set.hashMultiplier);
      set.hashUnit[slot] = set.high[i].unit;
      set.hashByte[slot] = set.high[i].byte;
    }
  }
  return set;
}

inline constexpr SingleByteCharset kISO8859Charset = MakeSingleByteCharset(escapecharsISO8859);
inline constexpr SingleByteCharset kCP1252Charset = MakeSingleByteCharset(escapecharsCP1252);

static_assert(kISO8859Charset.blockShape && kCP1252Charset.blockShape && kCP1252Charset.hashed);

// Writes the byte of each of n UTF-16 units into out (room for n bytes);
// units the set lacks, both halves of a surrogate pair among them, are dropped.
// Returns the bytes written.
// Example: "a€b" gives 61 62 with ISO 8859-1 and 61 80 62 with Windows-1252.
size_t SingleByteEncode(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out);

// Writes the code unit of each of n bytes into out (room for n units).
// Example: 0x80 gives U+0080 with ISO 8859-1 and U+20AC with Windows-1252.
void SingleByteDecode(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out);

// The plain one-unit-at-a-time loops that define both results; the block
// paths must match them exactly (tests compare them).
size_t SingleByteEncodePlain(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out);
void SingleByteDecodePlain(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out);

// Both on each instruction-set path (SSE2: sixteen units a step, SSSE3 adds a
// shuffle look-up of 0x80 to 0x9F when decoding, AVX-512: 32 a step with
// compaction of dropped units; scalar: the plain loops). The functions above
// run the path chosen for this process; tests run each one it has.
using SingleByteEncodeFn = size_t(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out);
using SingleByteDecodeFn = void(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out);
extern const KernelPaths<SingleByteEncodeFn> kSingleByteEncodePaths;
extern const KernelPaths<SingleByteDecodeFn> kSingleByteDecodePaths;

}  // namespace qzt
