// Byte search and counting: a membership table searched by nibble
// classification sixteen or thirty-two bytes a step (SSSE3, AVX2, NEON), and
// counting that tests the first and last byte of the pattern at many starts
// at once; beside them the plain definitions they are checked against.
#include "bytes/search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

#include "simd/neon_masks.h"

#ifdef QZT_X86_PATHS
#include <immintrin.h>
#endif

namespace qzt {

void ByteSet::AddBytes(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) member_[b] = 1;
}

namespace {
// The values a byte can have, cut to the range (lo > hi when none); read
// signed, the negative values are the bytes from 0x80 up (x + 256).
struct Values {
  int64_t lo, hi;
};
Values InRange(ByteRange range, ByteValue value) {
  return {std::max<int64_t>(range.start, value == ByteValue::kSigned ? -128 : 0),
          std::min<int64_t>(range.end, value == ByteValue::kSigned ? 127 : 255)};
}
template <typename Add>
void ForEachInRange(ByteRange range, ByteValue value, Add&& add) {
  const Values v = InRange(range, value);
  for (int64_t x = v.lo; x <= v.hi; ++x) add(static_cast<uint8_t>(x < 0 ? x + 256 : x));
}
}  // namespace

void ByteSet::AddRange(ByteRange range, ByteValue value) {
  ForEachInRange(range, value, [this](uint8_t b) { member_[b] = 1; });
}

namespace {

// The set as two sixteen-entry tables for a byte shuffle: entry l of `low`
// has bit h set when the byte 0xhl (h below 8) is a member, entry l of
// `high` bit h - 8 for the byte 0xhl with h from 8 up; `bits` maps a high
// nibble h to bit h & 7.
struct NibbleTables {
  alignas(16) uint8_t low[16] = {};
  alignas(16) uint8_t high[16] = {};
  alignas(16) uint8_t bits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
};

// The table loop: eight lookups joined before one branch, since most blocks
// hold no member.
int64_t FindInTable(const uint8_t* member, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint8_t* q = p + i;
    if (member[q[0]] | member[q[1]] | member[q[2]] | member[q[3]] | member[q[4]] | member[q[5]] | member[q[6]] |
        member[q[7]])
      break;
  }
  for (; i < n; ++i)
    if (member[p[i]]) return static_cast<int64_t>(i) + 1;
  return 0;
}

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
// The 64 bytes at p + i, or when fewer remain a zero-padded copy of them in
// tail, so that no load reads past the input.
inline const uint8_t* SixtyFourBytesAt(const uint8_t* p, size_t n, size_t i, uint8_t (&tail)[64]) {
  if (n - i >= 64) return p + i;
  std::memset(tail, 0, sizeof tail);
  std::memcpy(tail, p + i, n - i);
  return tail;
}
#endif

#ifdef QZT_X86_PATHS
// The 1-based position of the first member from a block's member mask, whose
// bits past `valid` (the block's last real byte) are dropped; 0 when none.
inline int64_t FirstInMask(uint64_t mask, size_t base, size_t valid) {
  if (valid < 64) mask &= (uint64_t{1} << valid) - 1;
  return mask ? static_cast<int64_t>(base + static_cast<size_t>(std::countr_zero(mask))) + 1 : 0;
}

QZT_BEGIN_LEVEL(ssse3)
#include "simd/sse.h"
using W = Sse;
#include "bytes/find_nibbles_steps.inc"
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx2)
#include "simd/avx2.h"
using W = Avx2;
#include "bytes/find_nibbles_steps.inc"
QZT_END_LEVEL
#endif

#ifdef QZT_ARM64_PATHS
QZT_BEGIN_LEVEL(neon)
// Members among sixteen bytes: the low nibble and the top bit pick a row
// entry from `low` and `high` taken as one 32-byte table, the high nibble the
// bit in it.
inline uint8x16_t MembersNeon(uint8x16_t v, uint8x16x2_t rows, uint8x16_t bits) {
  const uint8x16_t index = vorrq_u8(vandq_u8(v, vdupq_n_u8(0x0F)), vandq_u8(vshrq_n_u8(v, 3), vdupq_n_u8(0x10)));
  return vtstq_u8(vqtbl2q_u8(rows, index), vqtbl1q_u8(bits, vshrq_n_u8(v, 4)));
}

// The 64-byte steps of the SSSE3 path, the last on a zero-padded copy.
int64_t FindNibblesNeon(const NibbleTables& t, const uint8_t* p, size_t n) {
  const uint8x16x2_t rows = {{vld1q_u8(t.low), vld1q_u8(t.high)}};
  const uint8x16_t bits = vld1q_u8(t.bits);
  alignas(16) uint8_t tail[64];
  for (size_t i = 0; i < n; i += 64) {
    const uint8_t* q = SixtyFourBytesAt(p, n, i, tail);
    uint8x16_t members[4];
    for (int k = 0; k < 4; ++k) members[k] = MembersNeon(vld1q_u8(q + 16 * k), rows, bits);
    if (!AnyByteSet(vorrq_u8(vorrq_u8(members[0], members[1]), vorrq_u8(members[2], members[3])))) continue;
    for (size_t k = 0; k < 4; ++k)
      if (const size_t at = FirstSetByte(members[k]); at < 16) {
        const size_t offset = 16 * k + at;  // past n - i it is a padding byte: no member is left
        return offset < n - i ? static_cast<int64_t>(i + offset) + 1 : 0;
      }
  }
  return 0;
}
QZT_END_LEVEL
#endif

}  // namespace

namespace {
// The sets that need no classification: one that holds no byte, and one
// that holds exactly one, given as find bytes, which memchr searches on every
// path.
struct Shape {
  bool empty = false;
  int only = -1;  // the one byte, or -1
};
Shape ShapeOf(std::span<const uint8_t> find, std::span<const ByteRange> ranges, ByteValue value) {
  for (const ByteRange& r : ranges)
    if (const Values v = InRange(r, value); v.lo <= v.hi) return {};
  if (find.empty()) return {true};
  for (uint8_t b : find)
    if (b != find[0]) return {};
  return {false, find[0]};
}

// 1-based position of the first byte of target in the set, 0 for none: by
// the nibble classification Nibbles, or the table loop when it is null. The
// nibble tables are built from the set's bytes and ranges themselves, so a
// short call pays for the bytes it names and not for a pass over all 256.
template <int64_t (*Nibbles)(const NibbleTables&, const uint8_t*, size_t)>
int64_t FindFirstByteWith(std::span<const uint8_t> target, std::span<const uint8_t> find,
                          std::span<const ByteRange> ranges, ByteValue value) {
  if (target.empty()) return 0;
  const uint8_t* p = target.data();
  const size_t n = target.size();
  const Shape shape = ShapeOf(find, ranges, value);
  if (shape.empty) return 0;
  if (shape.only >= 0) {
    const void* hit = std::memchr(p, shape.only, n);
    return hit ? static_cast<const uint8_t*>(hit) - p + 1 : 0;
  }
  if constexpr (Nibbles != nullptr) {
    NibbleTables t;
    const auto add = [&t](uint8_t b) {
      uint8_t* table = b < 0x80 ? t.low : t.high;
      table[b & 15] = static_cast<uint8_t>(table[b & 15] | 1u << ((b >> 4) & 7));
    };
    for (uint8_t b : find) add(b);
    for (const ByteRange& r : ranges) ForEachInRange(r, value, add);
    return Nibbles(t, p, n);
  } else {
    ByteSet set;
    set.AddBytes(find);
    for (const ByteRange& r : ranges) set.AddRange(r, value);
    return FindInTable(set.members().data(), p, n);
  }
}

constexpr KernelPath<FindFirstByteFn> kFindList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx2, FindFirstByteWith, FindNibbles),
    QZT_PATH_OF(ssse3, FindFirstByteWith, FindNibbles),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, FindFirstByteWith, FindNibblesNeon),
#endif
    QZT_PLAIN_PATH(FindFirstByteWith<nullptr>)};
}  // namespace

constinit const KernelPaths<FindFirstByteFn> kFindFirstBytePaths{"find_first_byte", kFindList};

int64_t FindFirstByte(std::span<const uint8_t> target, std::span<const uint8_t> find,
                      std::span<const ByteRange> ranges, ByteValue value) {
  return kFindFirstBytePaths(target, find, ranges, value);
}

int64_t FindFirstBytePlain(std::span<const uint8_t> target, std::span<const uint8_t> find,
                           std::span<const ByteRange> ranges, ByteValue value) {
  for (size_t i = 0; i < target.size(); ++i) {
    const uint8_t b = target[i];
    const int64_t x = value == ByteValue::kSigned ? int64_t(int8_t(b)) : int64_t(b);
    for (const ByteRange& r : ranges)
      if (r.start <= x && x <= r.end) return static_cast<int64_t>(i) + 1;
    for (uint8_t f : find)
      if (b == f) return static_cast<int64_t>(i) + 1;
  }
  return 0;
}

namespace {
int64_t CountByte(const uint8_t* p, size_t n, uint8_t c) {
  // Whole blocks of a fixed size are counted into a byte-wide total, a loop
  // the compiler keeps in vector lanes; the tail goes byte by byte.
  constexpr size_t kBlock = 128;
  int64_t total = 0;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint8_t count = 0;
    for (size_t j = 0; j < kBlock; ++j) count += p[i + j] == c;
    total += count;
  }
  for (; i < n; ++i) total += p[i] == c;
  return total;
}

// Occurrences of f (m >= 2 bytes) starting at `pos` or later in p[0, n), the
// first byte found by memchr and the rest compared.
int64_t CountFrom(const uint8_t* p, size_t n, const uint8_t* f, size_t m, size_t pos) {
  const size_t last = n - m;  // the last start at which f still fits
  int64_t count = 0;
  while (pos <= last) {
    const void* hit = std::memchr(p + pos, f[0], last - pos + 1);
    if (!hit) break;
    pos = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
    if (std::memcmp(p + pos + 1, f + 1, m - 1) == 0) {
      ++count;
      pos += m;
    } else {
      ++pos;
    }
  }
  return count;
}

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
// Checks the candidate starts of one block (bit k: start base + k has the
// right first and last byte) in order, skipping those inside the last match.
struct Candidates {
  const uint8_t* p;
  const uint8_t* f;
  size_t m;
  size_t next = 0;  // the first start not inside a counted occurrence
  int64_t count = 0;

  void Check(uint64_t mask, size_t base) {
    while (mask) {
      const size_t at = base + static_cast<size_t>(std::countr_zero(mask));
      mask &= mask - 1;
      if (at >= next && std::memcmp(p + at + 1, f + 1, m - 2) == 0) {
        ++count;
        next = at + m;
      }
    }
  }
};
#endif

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(sse2)
#include "simd/sse.h"
using W = Sse;
#include "bytes/count_steps.inc"
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx2)
// Starts k to k + 31 of the block at q whose first and last bytes match.
inline uint64_t Ends32(const uint8_t* q, size_t m, __m256i first, __m256i last) {
  const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), first);
  const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + m - 1)), last);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
}

int64_t CountAvx2(const uint8_t* p, size_t n, const uint8_t* f, size_t m) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(f[0]));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(f[m - 1]));
  Candidates c{p, f, m};
  size_t i = 0;
  for (; i + 64 + m - 1 <= n; i += 64)
    if (const uint64_t mask = Ends32(p + i, m, first, last) | Ends32(p + i + 32, m, first, last) << 32)
      c.Check(mask, i);
  return c.count + CountFrom(p, n, f, m, std::max(i, c.next));
}
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512bw)
// Starts k to k + 63 of the block at q whose first and last bytes match: the
// second compare runs under the mask of the first.
inline uint64_t Ends64(const uint8_t* q, size_t m, __m512i first, __m512i last) {
  return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q), first),
                                     _mm512_loadu_si512(q + m - 1), last);
}

// Two blocks a step, one test for both.
int64_t CountAvx512(const uint8_t* p, size_t n, const uint8_t* f, size_t m) {
  const __m512i first = _mm512_set1_epi8(static_cast<char>(f[0]));
  const __m512i last = _mm512_set1_epi8(static_cast<char>(f[m - 1]));
  Candidates c{p, f, m};
  size_t i = 0;
  for (; i + 128 + m - 1 <= n; i += 128) {
    const uint64_t low = Ends64(p + i, m, first, last), high = Ends64(p + i + 64, m, first, last);
    if (low | high) {
      c.Check(low, i);
      c.Check(high, i + 64);
    }
  }
  for (; i + 64 + m - 1 <= n; i += 64) c.Check(Ends64(p + i, m, first, last), i);
  return c.count + CountFrom(p, n, f, m, std::max(i, c.next));
}
QZT_END_LEVEL
#endif

#ifdef QZT_ARM64_PATHS
QZT_BEGIN_LEVEL(neon)
#include "simd/neon.h"
using W = Neon;
#include "bytes/count_steps.inc"
QZT_END_LEVEL
#endif
}  // namespace

namespace {
// Whole blocks by Blocks, or candidates by memchr alone when it is null.
template <int64_t (*Blocks)(const uint8_t*, size_t, const uint8_t*, size_t)>
int64_t CountOccurrencesWith(std::span<const uint8_t> s, std::span<const uint8_t> find) {
  const size_t n = s.size(), m = find.size();
  if (m == 0 || m > n) return 0;
  if (m == 1) return CountByte(s.data(), n, find[0]);
  if constexpr (Blocks != nullptr) return Blocks(s.data(), n, find.data(), m);
  return CountFrom(s.data(), n, find.data(), m, 0);
}

constexpr KernelPath<CountOccurrencesFn> kCountList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512bw, CountOccurrencesWith, CountAvx512),
    QZT_PATH_OF(avx2, CountOccurrencesWith, CountAvx2),
    QZT_PATH_OF(sse2, CountOccurrencesWith, CountBlocks),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, CountOccurrencesWith, CountBlocks),
#endif
    QZT_PLAIN_PATH(CountOccurrencesWith<nullptr>)};
}  // namespace

constinit const KernelPaths<CountOccurrencesFn> kCountOccurrencesPaths{"count_occurrences", kCountList};

int64_t CountOccurrences(std::span<const uint8_t> s, std::span<const uint8_t> find) {
  return kCountOccurrencesPaths(s, find);
}

int64_t CountOccurrencesPlain(std::span<const uint8_t> s, std::span<const uint8_t> find) {
  const size_t n = s.size(), m = find.size();
  if (m == 0 || m > n) return 0;
  int64_t count = 0;
  size_t pos = 0;
  while (pos + m <= n) {
    size_t j = 0;
    while (j < m && s[pos + j] == find[j]) ++j;
    if (j == m) {
      ++count;
      pos += m;
    } else {
      ++pos;
    }
  }
  return count;
}

}  // namespace qzt
