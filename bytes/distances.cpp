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

double JaroWinklerDistance(std::u32string_view a, std::u32string_view b, uint8_t* matchedA, uint8_t* matchedB) {
  const size_t na = a.size(), nb = b.size();
  if (na == 0 || nb == 0) return na == nb ? 0.0 : 1.0;

  const size_t half = std::max(na, nb) / 2;
  const size_t window = half > 0 ? half - 1 : 0;
  size_t m = 0;
  for (size_t i = 0; i < na; ++i) {
    const size_t end = std::min(i + window + 1, nb);
    for (size_t j = i > window ? i - window : 0; j < end; ++j) {
      if (!matchedB[j] && a[i] == b[j]) {
        matchedA[i] = matchedB[j] = 1;
        ++m;
        break;
      }
    }
  }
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
  const double jaro = (static_cast<double>(m - t / 2) / md + (md / static_cast<double>(nb) + md / static_cast<double>(na))) / 3.0;
  double similarity = jaro;
  if (jaro > kBoostThreshold && a[0] == b[0]) {
    const size_t longest = std::min({na, kLongestPrefix, nb});
    size_t prefix = 1;
    while (prefix < longest && a[prefix] == b[prefix]) ++prefix;
    similarity = jaro + (1.0 - jaro) * (static_cast<double>(prefix) * kPrefixScale);
  }
  return 1.0 - similarity;
}

size_t EditDistanceCells(size_t na, size_t nb) {
  const size_t shorter = std::min(na, nb);
  if (shorter >= std::numeric_limits<size_t>::max() / 3) return std::numeric_limits<size_t>::max();
  return 3 * (shorter + 1);
}

uint64_t EditDistance(std::u32string_view a, std::u32string_view b, uint64_t* work) {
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

double NormalisedEditDistance(size_t na, size_t nb, uint64_t distance) {
  if (na == 0 || nb == 0) return 1.0;
  if (distance == 0) return 0.0;
  return 1.0 / (static_cast<double>(std::min(na, nb)) / static_cast<double>(distance));
}

double jaroWinklerDistanceQZT(REALstring a, REALstring b) {
  rbText textA(a), textB(b);
  const std::u32string_view ua = textA.UTF32(), ub = textB.UTF32();
  if (textA.outOfMemory() || textB.outOfMemory()) {
    RaiseOutOfMemory();
    return 0.0;
  }
  HeapBuffer<> matchedA, matchedB;
  if (!ua.empty() && !ub.empty()) {
    matchedA = HeapBuffer<>(ua.size());
    if (!matchedA.ok()) {
      RaiseOutOfMemoryBytes(static_cast<int64_t>(ua.size()));
      return 0.0;
    }
    matchedB = HeapBuffer<>(ub.size());
    if (!matchedB.ok()) {
      RaiseOutOfMemoryBytes(static_cast<int64_t>(ub.size()));
      return 0.0;
    }
  }
  return JaroWinklerDistance(ua, ub, matchedA.data(), matchedB.data());
}

double levenshteinDistanceQZT(REALstring a, REALstring b) {
  rbText textA(a), textB(b);
  const std::u32string_view ua = textA.UTF32(), ub = textB.UTF32();
  if (textA.outOfMemory() || textB.outOfMemory()) {
    RaiseOutOfMemory();
    return 1.0;
  }
  if (ua.empty() || ub.empty()) return 1.0;
  const size_t cells = EditDistanceCells(ua.size(), ub.size());
  HeapBuffer<uint64_t> work(cells);
  if (!work.ok()) {
    const size_t limit = static_cast<size_t>(std::numeric_limits<int64_t>::max()) / sizeof(uint64_t);
    RaiseOutOfMemoryBytes(cells <= limit ? static_cast<int64_t>(cells * sizeof(uint64_t))
                                         : std::numeric_limits<int64_t>::max());
    return 1.0;
  }
  return NormalisedEditDistance(ua.size(), ub.size(), EditDistance(ua, ub, work.data()));
}
