// UTF-8 validation and repair: the well-formed prefix scan (a portable
// automaton and block paths for each vector width) and the repair kernel
// built on it.
#include "chars/utf8_repair.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "chars/ascii.h"
#include "simd/neon_masks.h"

namespace qzt {

namespace {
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
    if (n - i >= 16 && AllBelow0x80(in + i, 16)) {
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

#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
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

// The block check, written once (chars/utf8_check_steps.inc) and compiled
// once per level: each level's region takes the struct of its vector width
// (simd/) as W, then includes the steps.

// The largest third-to-last, second-to-last and last bytes that end a step
// cleanly; a width reads the last kBytes of the row.
alignas(64) constexpr uint8_t kStepEnds[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};
}  // namespace
#endif

#ifdef QZT_X86_PATHS
namespace {
QZT_BEGIN_LEVEL(avx512bw)
#include "simd/avx512.h"
using W = Avx512;
#include "chars/utf8_check_steps.inc"
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx2)
#include "simd/avx2.h"
using W = Avx2;
#include "chars/utf8_check_steps.inc"
QZT_END_LEVEL

QZT_BEGIN_LEVEL(ssse3)
#include "simd/sse.h"
using W = Sse;
#include "chars/utf8_check_steps.inc"
QZT_END_LEVEL
}  // namespace
#endif

#ifdef QZT_ARM64_PATHS
namespace {
QZT_BEGIN_LEVEL(neon)
#include "simd/neon.h"
using W = Neon;
#include "chars/utf8_check_steps.inc"
QZT_END_LEVEL
}  // namespace
#endif

namespace {
constexpr KernelPath<Utf8ValidPrefixFn> kValidPrefixList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, ValidPrefix),
    QZT_PATH(avx2, ValidPrefix),
    QZT_PATH(ssse3, ValidPrefix),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH(neon, ValidPrefix),
#endif
    QZT_PLAIN_PATH(ValidPrefixPortable)};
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

size_t BadByteCountPlain(const uint8_t* in, size_t n) {
  size_t bad = 0;
  WalkUtf8(in, n, [](const uint8_t*, size_t) {}, [&bad] { ++bad; });
  return bad;
}

size_t RepairPlain(const uint8_t* in, size_t n, std::string_view replacement, uint8_t* out) {
  uint8_t* o = out;
  WalkUtf8(
      in, n,
      [&o](const uint8_t* p, size_t run) {
        std::memcpy(o, p, run);
        o += run;
      },
      [&o, replacement] {
        std::memcpy(o, replacement.data(), replacement.size());
        o += replacement.size();
      });
  return static_cast<size_t>(o - out);
}
}  // namespace

#ifdef QZT_X86_PATHS
namespace {
QZT_BEGIN_LEVEL(avx512bw)
// Which bytes a repair replaces is a property of each byte and the three on
// either side of it, so a block's bad bytes can all be marked at once: the
// scan visits every byte that is no continuation byte (a lead is never
// consumed by another sequence), a visited byte is bad when no well-formed
// sequence starts there, and a continuation byte is bad unless a well-formed
// sequence starting one to three bytes before it covers it. Marking them all
// keeps a damaged block inside the vector loop: no restart of the check and
// no byte-at-a-time walk.

// Bit k set where byte k of v lies in lo..hi.
inline uint64_t Between(__m512i v, uint8_t lo, uint8_t hi) {
  return _mm512_cmp_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(lo))),
                              _mm512_set1_epi8(static_cast<char>(hi - lo)), _MM_CMPINT_LE);
}
inline uint64_t Equal(__m512i v, uint8_t b) { return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(b))); }
// The first `count` bits (count up to 64).
inline uint64_t FirstBits(size_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }
// The bytes at p of which `avail` are readable; zeros past them.
inline __m512i LoadUpTo(const uint8_t* p, size_t avail) { return _mm512_maskz_loadu_epi8(FirstBits(avail), p); }

// The bad bytes of the block at p, with `left` bytes from p to the end of
// the input (bits past it are clear). covered carries the continuation
// bytes of the next block that sequences starting in this one cover. The
// bytes past the end read as zeros, which no sequence continues with.
inline uint64_t BadBytes(const uint8_t* p, size_t left, uint64_t& covered, __m512i& v) {
  __m512i n1, n2, n3;
  if (left >= 64 + 3) {
    v = _mm512_loadu_si512(p);
    n1 = _mm512_loadu_si512(p + 1);
    n2 = _mm512_loadu_si512(p + 2);
    n3 = _mm512_loadu_si512(p + 3);
  } else {
    v = LoadUpTo(p, left);
    n1 = LoadUpTo(p + 1, left - 1);
    n2 = LoadUpTo(p + 2, left > 2 ? left - 2 : 0);
    n3 = LoadUpTo(p + 3, left > 3 ? left - 3 : 0);
  }
  const uint64_t ascii = ~_mm512_movepi8_mask(v);
  const uint64_t c1 = Between(n1, 0x80, 0xBF), c2 = Between(n2, 0x80, 0xBF), c3 = Between(n3, 0x80, 0xBF);
  // The second byte's range is narrower after E0, ED, F0 and F4.
  const uint64_t narrow = (Equal(v, 0xE0) & Between(n1, 0x80, 0x9F)) | (Equal(v, 0xED) & Between(n1, 0xA0, 0xBF)) |
                          (Equal(v, 0xF0) & Between(n1, 0x80, 0x8F)) | (Equal(v, 0xF4) & Between(n1, 0x90, 0xBF));
  const uint64_t second = c1 & ~narrow;
  const uint64_t two = Between(v, 0xC2, 0xDF) & c1;
  const uint64_t three = Between(v, 0xE0, 0xEF) & second & c2;
  const uint64_t four = Between(v, 0xF0, 0xF4) & second & c2 & c3;
  const uint64_t longer = three | four, any = two | longer;
  const uint64_t cover = covered | any << 1 | longer << 2 | four << 3;
  covered = any >> 63 | longer >> 62 | four >> 61;
  return ~(ascii | any | cover) & FirstBits(left);
}

size_t Utf8BadByteCountAvx512(const uint8_t* in, size_t n) {
  uint64_t covered = 0;
  size_t bad = 0;
  __m512i v;
  for (size_t i = 0; i < n; i += 64) bad += static_cast<size_t>(std::popcount(BadBytes(in + i, n - i, covered, v)));
  return bad;
}

// A block is copied stretch by stretch, each a masked load and store, with
// the replacement after each stretch. At 1 % bad bytes about half the
// blocks hold one, so whether a block is clean cannot be predicted: the
// first bad byte (or none) is handled without a branch, and only a block
// with a second one loops.
size_t Utf8RepairAvx512(const uint8_t* in, size_t n, std::string_view replacement, uint8_t* out) {
  const size_t r = replacement.size();
  const bool shortMark = r <= 64;
  const __m512i mark = LoadUpTo(reinterpret_cast<const uint8_t*>(replacement.data()), std::min<size_t>(r, 64));
  const uint64_t markBytes = FirstBits(r);
  auto put = [&](uint8_t*& o) {
    if (shortMark)
      _mm512_mask_storeu_epi8(o, markBytes, mark);
    else
      std::memcpy(o, replacement.data(), r);
    o += r;
  };
  uint8_t* o = out;
  uint64_t covered = 0;
  for (size_t i = 0; i < n; i += 64) {
    const uint8_t* p = in + i;
    const size_t left = n - i;
    const size_t end = std::min<size_t>(left, 64);
    __m512i v;
    uint64_t bad = BadBytes(p, left, covered, v);
    size_t from = 0;
    if (shortMark) {
      const uint64_t any = bad != 0;
      const size_t at = std::min<size_t>(static_cast<size_t>(std::countr_zero(bad)), end);
      _mm512_mask_storeu_epi8(o, FirstBits(at), v);
      o += at;
      _mm512_mask_storeu_epi8(o, markBytes & (0 - any), mark);
      o += r & (0 - any);
      from = at + any;
      bad &= bad - 1;
    }
    for (; bad; bad &= bad - 1) {
      const size_t at = static_cast<size_t>(std::countr_zero(bad));
      const uint64_t run = FirstBits(at - from);
      _mm512_mask_storeu_epi8(o, run, _mm512_maskz_loadu_epi8(run, p + from));
      o += at - from;
      put(o);
      from = at + 1;
    }
    const uint64_t rest = FirstBits(end - from);
    _mm512_mask_storeu_epi8(o, rest, _mm512_maskz_loadu_epi8(rest, p + from));
    o += end - from;
  }
  return static_cast<size_t>(o - out);
}
QZT_END_LEVEL
}  // namespace
#endif

namespace {
constexpr KernelPath<Utf8RepairFn> kRepairList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, Utf8RepairAvx512),
#endif
    QZT_PLAIN_PATH(RepairPlain)};
constexpr KernelPath<Utf8BadByteCountFn> kBadByteCountList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, Utf8BadByteCountAvx512),
#endif
    QZT_PLAIN_PATH(BadByteCountPlain)};
}  // namespace

constinit const KernelPaths<Utf8RepairFn> kUtf8RepairPaths{"utf8_repair", kRepairList};
constinit const KernelPaths<Utf8BadByteCountFn> kUtf8BadByteCountPaths{"utf8_bad_byte_count", kBadByteCountList};

size_t Utf8Repair(const uint8_t* in, size_t n, std::string_view replacement, uint8_t* out) {
  return kUtf8RepairPaths(in, n, replacement, out);
}

size_t Utf8BadByteCount(const uint8_t* in, size_t n) { return kUtf8BadByteCountPaths(in, n); }

uint64_t Utf8RepairedSize(size_t n, size_t badBytes, size_t replacementLength) {
  const uint64_t kept = n - badBytes;
  // The product and the sum checked before they are made: a size past 64 bits
  // is UINT64_MAX, which no host string holds.
  if (replacementLength != 0 && badBytes > (UINT64_MAX - kept) / replacementLength) return UINT64_MAX;
  return kept + uint64_t{badBytes} * replacementLength;
}

}  // namespace qzt
