// UTF-8 validation and repair: the fast prefix scan, the repair kernel, and the
// three CheckUTF8QZT overloads that feed it a pointer, a memory block or a string.
#include "bytes/utf8_repair.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#ifdef QZT_X86_PATHS
#include <immintrin.h>
#endif

namespace qzt {

namespace {
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

bool AllAscii16(const uint8_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return ((a | b) & kHighBits) == 0;
}

// A shift automaton derived from the lead table, for stretches with many
// multi-byte sequences: one table load and one shift per byte, no branches.
// A state is its bit offset (index * 6) in the row of the next byte; the
// row's field at that offset is the next state. Index 0 is "between
// sequences", 1 is the sticky error, the rest are "expecting a byte in
// low..high with this many bytes still to come".
constexpr uint64_t kBetween = 0;
constexpr uint64_t kError = 6;

constexpr std::array<uint64_t, 256> kAutomaton = [] {
  struct Expecting {
    unsigned low, high, remaining;
  };
  Expecting states[9] = {};
  unsigned count = 2;
  auto stateOf = [&](Expecting e) {
    for (unsigned s = 2; s < count; ++s)
      if (states[s].low == e.low && states[s].high == e.high && states[s].remaining == e.remaining) return s;
    states[count] = e;
    return count++;
  };
  std::array<uint64_t, 256> rows{};
  auto set = [&rows](unsigned byte, unsigned from, unsigned to) {
    rows[byte] = (rows[byte] & ~(uint64_t(63) << (6 * from))) | (uint64_t(6 * to) << (6 * from));
  };
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned s = 0; s < 9; ++s) set(b, s, 1);
  for (unsigned b = 0; b < 256; ++b) {
    const utf8_detail::Lead lead = utf8_detail::kLeads[b];
    if (lead.length == 1) set(b, 0, 0);
    if (lead.length > 1) set(b, 0, stateOf({lead.secondLow, lead.secondHigh, lead.length - 1u}));
  }
  for (unsigned s = 2; s < count; ++s) {
    const Expecting e = states[s];
    const unsigned next = e.remaining == 1 ? 0 : stateOf({0x80, 0xBF, e.remaining - 1});
    for (unsigned b = e.low; b <= e.high; ++b) set(b, s, next);
  }
  return rows;
}();

// The state is the low six bits; the bits above are left over from the row.
// Masking the shift count costs nothing (the shift instruction masks it
// anyway), so the chain from one byte to the next is a single shift.
uint64_t Step(uint64_t state, uint8_t byte) { return kAutomaton[byte] >> (state & 63); }
uint64_t StateOf(uint64_t state) { return state & 63; }
}  // namespace

size_t Utf8ValidPrefixScalar(const uint8_t* in, size_t n) {
  size_t i = 0;
  while (i < n) {
    const size_t length = Utf8SequenceLength(in + i, n - i);
    if (length == 0) break;
    i += length;
  }
  return i;
}

namespace {
// Portable: skips ASCII sixteen bytes at a time, runs the automaton over the
// rest.
size_t ValidPrefixPortable(const uint8_t* in, size_t n) {
  constexpr size_t kChunk = 64;
  size_t i = 0;  // always at a sequence boundary
  while (i < n) {
    if (n - i >= 16 && AllAscii16(in + i)) {
      i += 16;
      continue;
    }
    // Run the automaton over a chunk and on to the end of the sequence in
    // progress. Only when that fails is the chunk walked again a sequence at
    // a time, to find the exact byte where no sequence starts.
    const size_t stop = n - i > kChunk ? i + kChunk : n;
    uint64_t state = kBetween;
    size_t j = i;
    for (; j < stop; ++j) state = Step(state, in[j]);
    for (; j < n && StateOf(state) != kBetween && StateOf(state) != kError; ++j) state = Step(state, in[j]);
    if (StateOf(state) != kBetween) return i + Utf8ValidPrefixScalar(in + i, j - i);
    i = j;
  }
  return i;
}

// The block paths find p, the first position whose byte, seen with up to
// three bytes before it, cannot continue well-formed text: in[0, p) is then
// well-formed but for a sequence that p cuts off. They hand p here; the exact
// answer is the scalar scan from where that cut sequence starts, and it stops
// within a few bytes.
[[maybe_unused]] size_t FinishAt(const uint8_t* in, size_t n, size_t p) {
  size_t start = p;
  for (size_t back = 1; back <= 3 && back <= p; ++back) {
    const uint8_t b = in[p - back];
    if ((b & 0xC0) == 0x80) continue;
    // A lead announces its length by its top bits, even one that no
    // well-formed sequence starts with (C0, F5): then it is the last byte.
    const size_t announced = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (announced > back) start = p - back;
    break;
  }
  return start + Utf8ValidPrefixScalar(in + start, n - start);
}
}  // namespace

#ifdef QZT_X86_PATHS
namespace {
// What can go wrong between a byte and the one before it, one bit per kind.
// Three lookups (the high and low half of the earlier byte, the high half of
// the later one) each give the kinds that byte allows; a bit left in all
// three is an error. Two continuation bytes in a row are right exactly where
// a lead two or three bytes back asks for a third or fourth byte.
constexpr uint8_t kTooShort = 1 << 0;      // lead, then no continuation
constexpr uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;     // E0, then 80..9F
constexpr uint8_t kTooLarge = 1 << 3;      // F4..FF, then 90..BF
constexpr uint8_t kSurrogate = 1 << 4;     // ED, then A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;     // C0 or C1, then a continuation
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5..FF, then 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;     // F0, then 80..8F
constexpr uint8_t kTwoConts = 1 << 7;      // continuation, then continuation
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

alignas(16) constexpr uint8_t kFirstHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) constexpr uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};
alignas(16) constexpr uint8_t kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort};

// Runs a 64-byte step (the offset of the first position that goes wrong, or
// 64) over the input. A sequence cut off by the end must meet a byte that is
// no continuation, so the last step, always a short one, reads a copy of the
// tail with zeros after it. Each path wraps this in a function for its
// instruction set that inlines everything (flatten), step included.
template <typename Vector, size_t (*Step)(const uint8_t*, Vector& prev, Vector& cut)>
inline size_t ValidPrefixBySteps(const uint8_t* in, size_t n, Vector& prev, Vector& cut) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64)
    if (const size_t bad = Step(in + i, prev, cut); bad != 64) return FinishAt(in, n, i + bad);
  alignas(64) uint8_t tail[64] = {};
  if (n > i) std::memcpy(tail, in + i, n - i);  // in may be null when n is 0
  const size_t bad = Step(tail, prev, cut);
  return bad == 64 ? n : FinishAt(in, n, std::min(i + bad, n));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i Lookup64(const uint8_t* table, __m512i nibbles) {
  const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
  return _mm512_shuffle_epi8(_mm512_maskz_broadcast_i32x4(0xFFFF, lane), nibbles);
}

// Nonzero bytes where the 64 bytes in cur, after those in prev, go wrong.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Errors64(__m512i cur, __m512i prev) {
  const __m512i low4 = _mm512_set1_epi8(0x0F);
  // Each 16-byte lane of cur with the lane before it: the last of prev first.
  // (The zero-masking forms with every lane set keep the compiler from
  // warning about the plain forms' undefined filler.)
  const __m512i across = _mm512_maskz_alignr_epi64(0xFF, cur, prev, 6);
  const __m512i prev1 = _mm512_alignr_epi8(cur, across, 15);
  const __m512i kinds = _mm512_and_si512(
      _mm512_and_si512(Lookup64(kFirstHigh, _mm512_and_si512(_mm512_srli_epi16(prev1, 4), low4)),
                       Lookup64(kFirstLow, _mm512_and_si512(prev1, low4))),
      Lookup64(kSecondHigh, _mm512_and_si512(_mm512_srli_epi16(cur, 4), low4)));
  const __m512i third = _mm512_subs_epu8(_mm512_alignr_epi8(cur, across, 14), _mm512_set1_epi8(char(0xE0 - 0x80)));
  const __m512i fourth = _mm512_subs_epu8(_mm512_alignr_epi8(cur, across, 13), _mm512_set1_epi8(char(0xF0 - 0x80)));
  return _mm512_xor_si512(kinds, _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(char(0x80))));
}

__attribute__((target("avx512f,avx512bw"))) inline size_t Step64(const uint8_t* p, __m512i& prev, __m512i& cut) {
  const __m512i v = _mm512_loadu_si512(p);
  if (_mm512_movepi8_mask(v) == 0) {
    prev = v;
    return _mm512_test_epi8_mask(cut, cut) ? 0 : 64;
  }
  const uint64_t bad = _mm512_test_epi8_mask(Errors64(v, prev), _mm512_set1_epi8(-1));
  prev = v;
  const __m512i ends = _mm512_set_epi64(int64_t(0xBFDFEFFFFFFFFFFFULL), -1, -1, -1, -1, -1, -1, -1);
  cut = _mm512_subs_epu8(v, ends);
  return bad ? size_t(std::countr_zero(bad)) : 64;
}

__attribute__((target("avx512f,avx512bw"), flatten)) size_t ValidPrefix64(const uint8_t* in, size_t n) {
  __m512i prev = _mm512_setzero_si512(), cut = prev;
  return ValidPrefixBySteps<__m512i, Step64>(in, n, prev, cut);
}

__attribute__((target("avx2"))) inline __m256i Lookup32(const uint8_t* table, __m256i nibbles) {
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table))),
                             nibbles);
}

// Nonzero bytes where the 32 bytes in cur, after those in prev, go wrong.
__attribute__((target("avx2"))) inline __m256i Errors32(__m256i cur, __m256i prev) {
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  const __m256i across = _mm256_permute2x128_si256(prev, cur, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(cur, across, 15);
  const __m256i prev2 = _mm256_alignr_epi8(cur, across, 14);
  const __m256i prev3 = _mm256_alignr_epi8(cur, across, 13);
  const __m256i kinds = _mm256_and_si256(
      _mm256_and_si256(Lookup32(kFirstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low4)),
                       Lookup32(kFirstLow, _mm256_and_si256(prev1, low4))),
      Lookup32(kSecondHigh, _mm256_and_si256(_mm256_srli_epi16(cur, 4), low4)));
  // The top bit is set where a lead two back (E0 and up) or three back (F0
  // and up) asks for a continuation here.
  const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(char(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(char(0xF0 - 0x80)));
  const __m256i wanted = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
  return _mm256_xor_si256(kinds, wanted);
}

// One 64-byte step after the bytes in prev: the offset of the first position
// that goes wrong, or 64. A lead at the end of the previous step makes an
// ASCII step go wrong at its start; cut marks such leads (the limits are the
// largest third-to-last, second-to-last and last bytes that end a step
// cleanly).
__attribute__((target("avx2"))) inline size_t Step32(const uint8_t* p, __m256i& prev, __m256i& cut) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
    prev = b;
    return _mm256_testz_si256(cut, cut) ? 64 : 0;
  }
  const __m256i errorsA = Errors32(a, prev), errorsB = Errors32(b, a);
  prev = b;
  cut = _mm256_subs_epu8(b, _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xEF), char(0xDF),
                                             char(0xBF)));
  const __m256i any = _mm256_or_si256(errorsA, errorsB);
  if (_mm256_testz_si256(any, any)) return 64;
  const __m256i zero = _mm256_setzero_si256();
  const uint64_t clean = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(errorsA, zero))) |
                         uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(errorsB, zero)))) << 32;
  return size_t(std::countr_zero(~clean));
}

__attribute__((target("avx2"), flatten)) size_t ValidPrefix32(const uint8_t* in, size_t n) {
  __m256i prev = _mm256_setzero_si256(), cut = prev;
  return ValidPrefixBySteps<__m256i, Step32>(in, n, prev, cut);
}

__attribute__((target("ssse3"))) inline __m128i Lookup16(const uint8_t* table, __m128i nibbles) {
  return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(table)), nibbles);
}

// The same check sixteen bytes at a time.
__attribute__((target("ssse3"))) inline __m128i Errors16(__m128i cur, __m128i prev) {
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i prev1 = _mm_alignr_epi8(cur, prev, 15);
  const __m128i kinds = _mm_and_si128(_mm_and_si128(Lookup16(kFirstHigh, _mm_and_si128(_mm_srli_epi16(prev1, 4), low4)),
                                                    Lookup16(kFirstLow, _mm_and_si128(prev1, low4))),
                                      Lookup16(kSecondHigh, _mm_and_si128(_mm_srli_epi16(cur, 4), low4)));
  const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(cur, prev, 14), _mm_set1_epi8(char(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(cur, prev, 13), _mm_set1_epi8(char(0xF0 - 0x80)));
  return _mm_xor_si128(kinds, _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80))));
}

__attribute__((target("ssse3"))) inline size_t Step16(const uint8_t* p, __m128i& prev, __m128i& cut) {
  __m128i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  const __m128i zero = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) == 0) {
    prev = v[3];
    return _mm_movemask_epi8(_mm_cmpeq_epi8(cut, zero)) == 0xFFFF ? 64 : 0;
  }
  __m128i errors[4];
  for (int k = 0; k < 4; ++k) errors[k] = Errors16(v[k], k ? v[k - 1] : prev);
  prev = v[3];
  cut = _mm_subs_epu8(v[3], _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xEF), char(0xDF),
                                          char(0xBF)));
  const __m128i any = _mm_or_si128(_mm_or_si128(errors[0], errors[1]), _mm_or_si128(errors[2], errors[3]));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) return 64;
  uint64_t clean = 0;
  for (int k = 0; k < 4; ++k)
    clean |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(errors[k], zero)))) << (16 * k);
  return size_t(std::countr_zero(~clean));
}

__attribute__((target("ssse3"), flatten)) size_t ValidPrefix16(const uint8_t* in, size_t n) {
  __m128i prev = _mm_setzero_si128(), cut = prev;
  return ValidPrefixBySteps<__m128i, Step16>(in, n, prev, cut);
}
}  // namespace
#endif

namespace {
constexpr KernelPath<Utf8ValidPrefixFn> kValidPrefixList[] = {
#ifdef QZT_X86_PATHS
    {"avx512", kAvx512F | kAvx512BW, ValidPrefix64},
    {"avx2", kAvx2, ValidPrefix32},
    {"ssse3", kSse2 | kSsse3, ValidPrefix16},
#endif
    {"scalar", 0, ValidPrefixPortable}};
}  // namespace

constinit const KernelPaths<Utf8ValidPrefixFn> kUtf8ValidPrefixPaths{"utf8_valid_prefix", kValidPrefixList};

size_t Utf8ValidPrefix(const uint8_t* in, size_t n) { return kUtf8ValidPrefixPaths(in, n); }

namespace {
// Walks in[0, n) once: each stretch of well-formed sequences goes to
// good(bytes, length), each byte at which none starts to bad(). Checked a
// chunk at a time, so that what good does reads bytes the check has just
// brought into the cache.
template <typename Good, typename Bad>
void WalkUtf8(const uint8_t* in, size_t n, Good good, Bad bad) {
  constexpr size_t kChunk = 16 << 10;
  size_t i = 0;
  while (i < n) {
    const size_t valid = Utf8ValidPrefix(in + i, std::min(kChunk, n - i));
    if (valid) good(in + i, valid);
    i += valid;
    // Where the check stopped, a sequence may run on past the chunk; the
    // bytes of a broken one often fail one after another. Judge them here,
    // up to the next well-formed sequence, rather than restart the check.
    while (i < n) {
      const size_t length = Utf8SequenceLength(in + i, n - i);
      if (length) {
        good(in + i, length);
        i += length;
        break;
      }
      bad();
      ++i;
    }
  }
}
}  // namespace

size_t Utf8BadByteCount(const uint8_t* in, size_t n) {
  size_t bad = 0;
  WalkUtf8(in, n, [](const uint8_t*, size_t) {}, [&bad] { ++bad; });
  return bad;
}

void Utf8Repair(const uint8_t* in, size_t n, std::string_view replacement, std::string& out) {
  WalkUtf8(
      in, n, [&out](const uint8_t* p, size_t length) { out.append(reinterpret_cast<const char*>(p), length); },
      [&] { out.append(replacement); });
}

uint64_t Utf8RepairedSize(size_t n, size_t badBytes, size_t replacementLength) {
  const uint64_t kept = n - badBytes;
  // The product and the sum checked before they are made: a size past 64 bits
  // is UINT64_MAX, which no host string holds.
  if (replacementLength != 0 && badBytes > (UINT64_MAX - kept) / replacementLength) return UINT64_MAX;
  return kept + uint64_t{badBytes} * replacementLength;
}

}  // namespace qzt
