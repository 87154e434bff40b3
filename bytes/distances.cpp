// String distances: the kernels over code points and the two registered
// methods, which read both strings through their UTF-32 views.
#include "bytes/distances.h"

#include <algorithm>
#include <limits>

#include "plugin/errors.h"
#include "plugin/heap_buffer.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace {
constexpr double kBoostThreshold = 0.7;
constexpr double kPrefixScale = 0.1;
constexpr size_t kLongestPrefix = 4;
}  // namespace

namespace {

// Greedy matching, plain form: every code point of a takes the first free
// equal code point of b inside its window.
size_t MatchInWindows(std::u32string_view a, std::u32string_view b, size_t window, uint8_t* matchedA,
                      uint8_t* matchedB) {
  size_t m = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t end = std::min(i + window + 1, b.size());
    for (size_t j = i > window ? i - window : 0; j < end; ++j) {
      if (!matchedB[j] && a[i] == b[j]) {
        matchedA[i] = matchedB[j] = 1;
        ++m;
        break;
      }
    }
  }
  return m;
}

// The same matching through an index of b sorted by code point, then
// position. Windows only move right, and the positions of one code point
// that are taken are always the first free ones inside a window, so a cursor
// per code point that only moves forward finds the first free one: what lies
// before it is taken or has left every later window.
size_t MatchThroughIndex(std::u32string_view a, std::u32string_view b, size_t window, uint8_t* matchedA,
                         uint8_t* matchedB, uint64_t* index) {
  const size_t nb = b.size();
  uint64_t* keys = index;
  auto* cursors = reinterpret_cast<uint32_t*>(index + nb);  // at the first key of each code point
  for (size_t j = 0; j < nb; ++j) keys[j] = (uint64_t{b[j]} << 32) | j;
  std::sort(keys, keys + nb);
  for (size_t k = 0; k < nb; ++k)
    if (k == 0 || keys[k] >> 32 != keys[k - 1] >> 32) cursors[k] = static_cast<uint32_t>(k);

  size_t m = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint64_t code = a[i];
    const size_t first = static_cast<size_t>(std::lower_bound(keys, keys + nb, code << 32) - keys);
    if (first == nb || keys[first] >> 32 != code) continue;
    const size_t lo = i > window ? i - window : 0;
    const size_t end = std::min(i + window + 1, nb);
    size_t k = cursors[first];
    while (k < nb && keys[k] >> 32 == code && (keys[k] & 0xFFFFFFFF) < lo) ++k;
    if (k < nb && keys[k] >> 32 == code && (keys[k] & 0xFFFFFFFF) < end) {
      matchedA[i] = matchedB[keys[k] & 0xFFFFFFFF] = 1;
      ++m;
      ++k;
    }
    cursors[first] = static_cast<uint32_t>(k);
  }
  return m;
}

}  // namespace

size_t JaroWinklerIndexBytes(size_t nb) {
  if (nb > std::numeric_limits<uint32_t>::max()) return 0;  // positions must fit 32 bits
  return nb * (sizeof(uint64_t) + sizeof(uint32_t));
}

double JaroWinklerDistance(std::u32string_view a, std::u32string_view b, uint8_t* matchedA, uint8_t* matchedB,
                           uint64_t* index) {
  const size_t na = a.size(), nb = b.size();
  if (na == 0 || nb == 0) return na == nb ? 0.0 : 1.0;

  const size_t half = std::max(na, nb) / 2;
  const size_t window = half > 0 ? half - 1 : 0;
  const size_t m = index && nb <= std::numeric_limits<uint32_t>::max()
                       ? MatchThroughIndex(a, b, window, matchedA, matchedB, index)
                       : MatchInWindows(a, b, window, matchedA, matchedB);
  if (m == 0) return 1.0;

  size_t t = 0;
  for (size_t i = 0, j = 0; i < na; ++i) {
    if (!matchedA[i]) continue;
    while (!matchedB[j]) ++j;
    if (a[i] != b[j]) ++t;
    ++j;
  }
  // The order of operations and the rounded-down half count are part of the
  // contract: results are compared digit for digit.
  const double md = static_cast<double>(m);
  const double jaro =
      (static_cast<double>(m - t / 2) / md + (md / static_cast<double>(nb) + md / static_cast<double>(na))) / 3.0;
  double similarity = jaro;
  if (jaro > kBoostThreshold && a[0] == b[0]) {
    const size_t longest = std::min({na, kLongestPrefix, nb});
    size_t prefix = 1;
    while (prefix < longest && a[prefix] == b[prefix]) ++prefix;
    similarity = jaro + (1.0 - jaro) * (static_cast<double>(prefix) * kPrefixScale);
  }
  return 1.0 - similarity;
}

size_t EditDistanceRowsCells(size_t na, size_t nb) {
  const size_t shorter = std::min(na, nb);
  if (shorter >= std::numeric_limits<size_t>::max() / 3) return std::numeric_limits<size_t>::max();
  return 3 * (shorter + 1);
}

uint64_t EditDistanceRows(std::u32string_view a, std::u32string_view b, uint64_t* work) {
  // The distance is symmetric, so the rows run over the shorter string and
  // the longer one is walked once. Row i holds the distances from the first
  // i code points of the longer string to every prefix of the shorter one;
  // a swap reaches back two rows.
  const std::u32string_view s = a.size() <= b.size() ? a : b;
  const std::u32string_view l = a.size() <= b.size() ? b : a;
  const size_t ns = s.size(), nl = l.size();
  uint64_t* before = work;             // row i - 2
  uint64_t* previous = work + ns + 1;  // row i - 1
  uint64_t* current = work + 2 * (ns + 1);
  for (size_t j = 0; j <= ns; ++j) previous[j] = j;
  for (size_t i = 1; i <= nl; ++i) {
    current[0] = i;
    const char32_t li = l[i - 1];
    for (size_t j = 1; j <= ns; ++j) {
      const uint64_t cost = li == s[j - 1] ? 0 : 1;
      uint64_t d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i >= 2 && j >= 2 && li == s[j - 2] && l[i - 2] == s[j - 1]) d = std::min(d, before[j - 2] + cost);
      current[j] = d;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[ns];
}

namespace {

// Where each code point of one 64-code-point block of the shorter string
// occurs, as a bit mask: open addressing over twice as many slots as the block
// can hold distinct code points. A used slot never has an empty mask.
constexpr size_t kSlotsPerBlock = 128;
struct MatchSlot {
  uint64_t mask;
  char32_t key;
};

size_t SlotOf(char32_t c) { return (static_cast<uint32_t>(c) * 0x9E3779B1u) >> 25; }

uint64_t& MaskFor(MatchSlot* slots, char32_t c) {
  size_t k = SlotOf(c);
  while (slots[k].mask != 0 && slots[k].key != c) k = (k + 1) % kSlotsPerBlock;
  slots[k].key = c;
  return slots[k].mask;
}

uint64_t FindMask(const MatchSlot* slots, char32_t c) {
  for (size_t k = SlotOf(c);; k = (k + 1) % kSlotsPerBlock) {
    if (slots[k].mask == 0) return 0;
    if (slots[k].key == c) return slots[k].mask;
  }
}

// Per block: its slots, then the vertical deltas of the current column as
// plus and minus bits, the diagonal-zero bits, and the previous match mask.
constexpr size_t kBytesPerBlock = kSlotsPerBlock * sizeof(MatchSlot) + 4 * sizeof(uint64_t);

}  // namespace

size_t EditDistanceWorkBytes(size_t na, size_t nb) {
  const size_t blocks = (std::min(na, nb) + 63) / 64;
  if (blocks > std::numeric_limits<size_t>::max() / kBytesPerBlock) return std::numeric_limits<size_t>::max();
  return blocks * kBytesPerBlock;
}

uint64_t EditDistance(std::u32string_view a, std::u32string_view b, void* work) {
  // Bit-vector form of the recurrence: bit i of each word stands for row i of
  // the column over the shorter string, and a column is computed a block of
  // 64 rows at a time, carries moving up from block to block. A swap is
  // possible where the previous column's diagonal grew (D0 clear) one row
  // down and the code points match crosswise.
  const std::u32string_view s = a.size() <= b.size() ? a : b;
  const std::u32string_view l = a.size() <= b.size() ? b : a;
  const size_t ns = s.size();
  if (ns == 0) return l.size();
  const size_t blocks = (ns + 63) / 64;
  auto* slots = static_cast<MatchSlot*>(work);
  auto* plus = reinterpret_cast<uint64_t*>(slots + blocks * kSlotsPerBlock);
  uint64_t* minus = plus + blocks;
  uint64_t* diagonal = minus + blocks;
  uint64_t* previousMatch = diagonal + blocks;
  std::fill(slots, slots + blocks * kSlotsPerBlock, MatchSlot{0, 0});
  for (size_t i = 0; i < ns; ++i) MaskFor(slots + (i / 64) * kSlotsPerBlock, s[i]) |= uint64_t{1} << (i % 64);
  std::fill(plus, plus + blocks, ~uint64_t{0});
  std::fill(minus, minus + 3 * blocks, uint64_t{0});

  const size_t lastBlock = blocks - 1;
  const uint64_t lastBit = uint64_t{1} << ((ns - 1) % 64);
  uint64_t distance = ns;
  for (const char32_t c : l) {
    uint64_t addCarry = 0, plusCarry = 1, minusCarry = 0, swapCarry = 0;
    for (size_t w = 0; w < blocks; ++w) {
      const uint64_t match = FindMask(slots + w * kSlotsPerBlock, c);
      const uint64_t vp = plus[w], vn = minus[w];
      const uint64_t crossed = ~diagonal[w] & match;
      const uint64_t swap = ((crossed << 1) | swapCarry) & previousMatch[w];
      swapCarry = crossed >> 63;
      const uint64_t term = match & vp;
      const uint64_t sum = term + vp;
      const uint64_t total = sum + addCarry;
      addCarry = (sum < term) | (total < sum);
      const uint64_t d0 = (total ^ vp) | match | vn | swap;
      const uint64_t hp = vn | ~(d0 | vp);
      const uint64_t hn = d0 & vp;
      if (w == lastBlock) distance = distance + ((hp & lastBit) != 0) - ((hn & lastBit) != 0);
      const uint64_t hpShifted = (hp << 1) | plusCarry;
      const uint64_t hnShifted = (hn << 1) | minusCarry;
      plusCarry = hp >> 63;
      minusCarry = hn >> 63;
      plus[w] = hnShifted | ~(d0 | hpShifted);
      minus[w] = hpShifted & d0;
      diagonal[w] = d0;
      previousMatch[w] = match;
    }
  }
  return distance;
}

double NormalisedEditDistance(size_t na, size_t nb, uint64_t distance) {
  if (na == 0 || nb == 0) return 1.0;
  if (distance == 0) return 0.0;
  return 1.0 / (static_cast<double>(std::min(na, nb)) / static_cast<double>(distance));
}

namespace {

// Both strings as code points. A view that came back empty only because
// memory ran out must not pass for an empty string: ok() is false then, and
// "OutOfMemoryException" has been raised.
class CodePointPair {
 public:
  CodePointPair(REALstring a, REALstring b) : textA_(a), textB_(b), a(textA_.UTF32()), b(textB_.UTF32()) {}
  bool ok() {
    if (!textA_.outOfMemory() && !textB_.outOfMemory()) return true;
    RaiseOutOfMemory();
    return false;
  }

 private:
  rbText textA_, textB_;  // before a and b, which are read from them

 public:
  const std::u32string_view a, b;
};

// A zero-filled buffer of count units; on failure raises "Failed to allocate
// N bytes of memory." with the bytes asked for and returns false.
template <typename T>
bool Allocate(HeapBuffer<T>& buffer, size_t count) {
  buffer = HeapBuffer<T>(count);
  if (buffer.ok()) return true;
  const size_t limit = static_cast<size_t>(std::numeric_limits<int64_t>::max());
  RaiseOutOfMemoryBytes(static_cast<int64_t>(count <= limit / sizeof(T) ? count * sizeof(T) : limit));
  return false;
}

}  // namespace

double jaroWinklerDistanceQZT(REALstring a, REALstring b) {
  CodePointPair text(a, b);
  if (!text.ok()) return 0.0;
  HeapBuffer<> matchedA, matchedB;
  HeapBuffer<uint64_t> index;
  if (!text.a.empty() && !text.b.empty()) {
    if (!Allocate(matchedA, text.a.size()) || !Allocate(matchedB, text.b.size())) return 0.0;
    const size_t bytes = JaroWinklerIndexBytes(text.b.size());
    if (std::max(text.a.size(), text.b.size()) >= kJaroWinklerIndexFrom && bytes > 0 &&
        !Allocate(index, (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t)))
      return 0.0;
  }
  return JaroWinklerDistance(text.a, text.b, matchedA.data(), matchedB.data(), index.data());
}

// Failures give 1.0, as an empty string does.
double levenshteinDistanceQZT(REALstring a, REALstring b) {
  CodePointPair text(a, b);
  if (!text.ok() || text.a.empty() || text.b.empty()) return 1.0;
  HeapBuffer<uint64_t> work;
  if (!Allocate(work, EditDistanceWorkBytes(text.a.size(), text.b.size()) / sizeof(uint64_t))) return 1.0;
  return NormalisedEditDistance(text.a.size(), text.b.size(), EditDistance(text.a, text.b, work.data()));
}
