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

#include "plugin/errors.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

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

// The generic steps below pass vectors of the path's width by value; they
// are only ever inlined into the path built for that width, so the calling
// convention GCC warns about (once, at the end of the file) never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The operations the check needs, one set per vector width. Each is a plain
// call for the instruction set it names; the path's function, built for that
// instruction set with everything inlined (flatten), makes them instructions.
// Before(cur, prev) gives the bytes k positions back: the last k of prev,
// then cur without its last k.
struct Sse16 {
  using V = __m128i;
  static constexpr int kBytes = 16;
  __attribute__((target("ssse3"))) static V Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const V*>(p));
  }
  __attribute__((target("ssse3"))) static V Set(char c) { return _mm_set1_epi8(c); }
  __attribute__((target("ssse3"))) static V And(V a, V b) { return _mm_and_si128(a, b); }
  __attribute__((target("ssse3"))) static V Or(V a, V b) { return _mm_or_si128(a, b); }
  __attribute__((target("ssse3"))) static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  __attribute__((target("ssse3"))) static V SubSaturated(V a, V b) { return _mm_subs_epu8(a, b); }
  __attribute__((target("ssse3"))) static V HighNibbles(V a) { return And(_mm_srli_epi16(a, 4), Set(0x0F)); }
  __attribute__((target("ssse3"))) static V Lookup(const uint8_t* table, V nibbles) {
    return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const V*>(table)), nibbles);
  }
  template <int k>
  __attribute__((target("ssse3"))) static V Before(V cur, V prev) {
    return _mm_alignr_epi8(cur, prev, 16 - k);
  }
  __attribute__((target("ssse3"))) static uint64_t HighBits(V a) { return uint16_t(_mm_movemask_epi8(a)); }
  __attribute__((target("ssse3"))) static uint64_t NonZero(V a) {
    return uint16_t(~_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())));
  }
  // The largest last bytes that end a step cleanly (any byte, then EF, DF, BF).
  __attribute__((target("ssse3"))) static V CleanEnds() {
    return _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xEF), char(0xDF), char(0xBF));
  }
};

struct Avx32 {
  using V = __m256i;
  static constexpr int kBytes = 32;
  __attribute__((target("avx2"))) static V Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  __attribute__((target("avx2"))) static V Set(char c) { return _mm256_set1_epi8(c); }
  __attribute__((target("avx2"))) static V And(V a, V b) { return _mm256_and_si256(a, b); }
  __attribute__((target("avx2"))) static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  __attribute__((target("avx2"))) static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  __attribute__((target("avx2"))) static V SubSaturated(V a, V b) { return _mm256_subs_epu8(a, b); }
  __attribute__((target("avx2"))) static V HighNibbles(V a) { return And(_mm256_srli_epi16(a, 4), Set(0x0F)); }
  __attribute__((target("avx2"))) static V Lookup(const uint8_t* table, V nibbles) {
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table))),
                               nibbles);
  }
  template <int k>
  __attribute__((target("avx2"))) static V Before(V cur, V prev) {
    return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - k);
  }
  __attribute__((target("avx2"))) static uint64_t HighBits(V a) { return uint32_t(_mm256_movemask_epi8(a)); }
  __attribute__((target("avx2"))) static uint64_t NonZero(V a) {
    return uint32_t(~_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_setzero_si256())));
  }
  __attribute__((target("avx2"))) static V CleanEnds() {
    return _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, char(0xEF), char(0xDF), char(0xBF));
  }
};

struct Avx512x64 {
  using V = __m512i;
  static constexpr int kBytes = 64;
  __attribute__((target("avx512f,avx512bw"))) static V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  __attribute__((target("avx512f,avx512bw"))) static V Set(char c) { return _mm512_set1_epi8(c); }
  __attribute__((target("avx512f,avx512bw"))) static V And(V a, V b) { return _mm512_and_si512(a, b); }
  __attribute__((target("avx512f,avx512bw"))) static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  __attribute__((target("avx512f,avx512bw"))) static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  __attribute__((target("avx512f,avx512bw"))) static V SubSaturated(V a, V b) { return _mm512_subs_epu8(a, b); }
  __attribute__((target("avx512f,avx512bw"))) static V HighNibbles(V a) {
    return And(_mm512_srli_epi16(a, 4), Set(0x0F));
  }
  __attribute__((target("avx512f,avx512bw"))) static V Lookup(const uint8_t* table, V nibbles) {
    const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
    return _mm512_shuffle_epi8(_mm512_maskz_broadcast_i32x4(0xFFFF, lane), nibbles);
  }
  // Each 16-byte lane of cur with the lane before it, the last of prev first.
  // (The zero-masking form with every lane set keeps the compiler from
  // warning about the plain form's undefined filler.)
  template <int k>
  __attribute__((target("avx512f,avx512bw"))) static V Before(V cur, V prev) {
    return _mm512_alignr_epi8(cur, _mm512_maskz_alignr_epi64(0xFF, cur, prev, 6), 16 - k);
  }
  __attribute__((target("avx512f,avx512bw"))) static uint64_t HighBits(V a) { return _mm512_movepi8_mask(a); }
  __attribute__((target("avx512f,avx512bw"))) static uint64_t NonZero(V a) { return _mm512_test_epi8_mask(a, a); }
  __attribute__((target("avx512f,avx512bw"))) static V CleanEnds() {
    return _mm512_set_epi64(int64_t(0xBFDFEFFFFFFFFFFFULL), -1, -1, -1, -1, -1, -1, -1);
  }
};

// Nonzero bytes where the bytes in cur, after those in prev, go wrong.
template <typename W>
inline typename W::V Errors(typename W::V cur, typename W::V prev) {
  const auto prev1 = W::template Before<1>(cur, prev);
  const auto kinds = W::And(W::And(W::Lookup(kFirstHigh, W::HighNibbles(prev1)),
                                   W::Lookup(kFirstLow, W::And(prev1, W::Set(0x0F)))),
                            W::Lookup(kSecondHigh, W::HighNibbles(cur)));
  // The top bit is set where a lead two back (E0 and up) or three back (F0
  // and up) asks for a continuation here.
  const auto third = W::SubSaturated(W::template Before<2>(cur, prev), W::Set(char(0xE0 - 0x80)));
  const auto fourth = W::SubSaturated(W::template Before<3>(cur, prev), W::Set(char(0xF0 - 0x80)));
  return W::Xor(kinds, W::And(W::Or(third, fourth), W::Set(char(0x80))));
}

// One 64-byte step after the bytes in prev: the offset of the first position
// that goes wrong, or 64. A lead at the end of the previous step makes an
// ASCII step go wrong at its start; cut marks such leads.
template <typename W>
inline size_t Step(const uint8_t* p, typename W::V& prev, typename W::V& cut) {
  constexpr int kVectors = 64 / W::kBytes;
  typename W::V v[kVectors];
  for (int k = 0; k < kVectors; ++k) v[k] = W::Load(p + W::kBytes * k);
  auto any = v[0];
  for (int k = 1; k < kVectors; ++k) any = W::Or(any, v[k]);
  if (W::HighBits(any) == 0) {
    prev = v[kVectors - 1];
    return W::NonZero(cut) ? 0 : 64;
  }
  uint64_t bad = 0;
  for (int k = 0; k < kVectors; ++k) bad |= W::NonZero(Errors<W>(v[k], k ? v[k - 1] : prev)) << (W::kBytes * k);
  prev = v[kVectors - 1];
  cut = W::SubSaturated(prev, W::CleanEnds());
  return bad ? size_t(std::countr_zero(bad)) : 64;
}

// Runs the steps over the input. A sequence cut off by the end must meet a
// byte that is no continuation, so the last step, always a short one, reads a
// copy of the tail with zeros after it.
template <typename W>
inline size_t ValidPrefixBySteps(const uint8_t* in, size_t n) {
  typename W::V prev = W::Set(0), cut = prev;
  size_t i = 0;
  for (; i + 64 <= n; i += 64)
    if (const size_t bad = Step<W>(in + i, prev, cut); bad != 64) return FinishAt(in, n, i + bad);
  alignas(64) uint8_t tail[64] = {};
  if (n > i) std::memcpy(tail, in + i, n - i);  // in may be null when n is 0
  const size_t bad = Step<W>(tail, prev, cut);
  return bad == 64 ? n : FinishAt(in, n, std::min(i + bad, n));
}

__attribute__((target("avx512f,avx512bw"), flatten)) size_t ValidPrefix64(const uint8_t* in, size_t n) {
  return ValidPrefixBySteps<Avx512x64>(in, n);
}
__attribute__((target("avx2"), flatten)) size_t ValidPrefix32(const uint8_t* in, size_t n) {
  return ValidPrefixBySteps<Avx32>(in, n);
}
__attribute__((target("ssse3"), flatten)) size_t ValidPrefix16(const uint8_t* in, size_t n) {
  return ValidPrefixBySteps<Sse16>(in, n);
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
  uint64_t copies, size;
  if (__builtin_mul_overflow(uint64_t{badBytes}, uint64_t{replacementLength}, &copies) ||
      __builtin_add_overflow(uint64_t{n - badBytes}, copies, &size))
    return UINT64_MAX;
  return size;
}

namespace {
// The placeholder's UTF-8 form up to its first NUL byte; nil gives "".
std::string_view ReplacementText(rbText& placeholder) {
  const char* text = placeholder.GetUTF8();
  const size_t n = static_cast<size_t>(placeholder.LengthUTF8());
  return {text, ::strnlen(text, n)};
}

// The worker behind all three overloads. Valid input is built straight from
// the caller's bytes, so the common case makes no copy of its own. Otherwise a
// counting pass over the rest gives the exact size of the result, which is
// checked against the host's limit before anything is allocated and then
// reserved once.
REALstring CheckUTF8(const uint8_t* bytes, int64_t length, REALstring placeholder) {
  if (!bytes || length <= 0) return nullptr;
  const size_t n = static_cast<size_t>(length);
  const size_t valid = Utf8ValidPrefix(bytes, n);
  if (valid == n) return REALBuildUnicodeString(bytes, length, enc::kUTF8);
  rbText text(placeholder);
  const std::string_view replacement = ReplacementText(text);
  const size_t bad = Utf8BadByteCount(bytes + valid, n - valid);
  const uint64_t size = Utf8RepairedSize(n, bad, replacement.size());
  CheckResultSize(size);
  if (size == 0) return nullptr;
  std::string out;
  out.reserve(static_cast<size_t>(size));
  out.append(reinterpret_cast<const char*>(bytes), valid);
  Utf8Repair(bytes + valid, n - valid, replacement, out);
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(out.size()), enc::kUTF8);
}
}  // namespace

REALstring CheckUTF8p(void* data, int64_t size, REALstring placeholder) {
  return CheckUTF8(static_cast<const uint8_t*>(data), size, placeholder);
}

REALstring CheckUTF8m(REALmemoryBlock mem, REALstring placeholder) {
  rbData input(mem);
  return CheckUTF8(input.data(), input.length(), placeholder);
}

REALstring CheckUTF8s(REALstring data, REALstring placeholder) {
  rbData input(data);
  return CheckUTF8(input.data(), input.length(), placeholder);
}
