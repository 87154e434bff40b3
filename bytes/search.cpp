// Byte search through a membership table (memchr when the set has one byte)
// and counting with memchr and memcmp, beside the plain definitions they are
// checked against; the eight search and counting methods.
#include "bytes/search.h"

#include <cstring>
#include <initializer_list>

#include "plugin/methods.h"
#include "text/views.h"

void ByteSet::AddBytes(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) member_[b] = 1;
}

void ByteSet::AddRange(ByteRange range, ByteValue value) {
  for (int v = 0; v < 256; ++v) {
    const int64_t x = value == ByteValue::kSigned ? int64_t(int8_t(uint8_t(v))) : int64_t(v);
    if (range.start <= x && x <= range.end) member_[v] = 1;
  }
}

int64_t ByteSet::FindFirst(std::span<const uint8_t> target) const {
  int members = 0;
  uint8_t only = 0;
  for (int v = 0; v < 256; ++v)
    if (member_[v]) {
      ++members;
      only = uint8_t(v);
    }
  if (members == 0 || target.empty()) return 0;
  if (members == 256) return 1;
  const uint8_t* p = target.data();
  const size_t n = target.size();
  if (members == 1) {
    const void* hit = std::memchr(p, only, n);
    return hit ? static_cast<const uint8_t*>(hit) - p + 1 : 0;
  }
  // Eight lookups joined before one branch: most blocks hold no member.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint8_t* q = p + i;
    if (member_[q[0]] | member_[q[1]] | member_[q[2]] | member_[q[3]] | member_[q[4]] | member_[q[5]] |
        member_[q[6]] | member_[q[7]])
      break;
  }
  for (; i < n; ++i)
    if (member_[p[i]]) return static_cast<int64_t>(i) + 1;
  return 0;
}

int64_t FindFirstByte(std::span<const uint8_t> target, std::span<const uint8_t> find,
                      std::span<const ByteRange> ranges, ByteValue value) {
  if (target.empty()) return 0;
  ByteSet set;
  set.AddBytes(find);
  for (const ByteRange& r : ranges) set.AddRange(r, value);
  return set.FindFirst(target);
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
}  // namespace

int64_t CountOccurrences(std::span<const uint8_t> s, std::span<const uint8_t> find) {
  const size_t n = s.size(), m = find.size();
  if (m == 0 || m > n) return 0;
  if (m == 1) return CountByte(s.data(), n, find[0]);
  const uint8_t* p = s.data();
  const uint8_t first = find[0];
  const size_t last = n - m;  // the last start at which find still fits
  int64_t count = 0;
  size_t pos = 0;
  while (pos <= last) {
    const void* hit = std::memchr(p + pos, first, last - pos + 1);
    if (!hit) break;
    pos = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
    if (std::memcmp(p + pos + 1, find.data() + 1, m - 1) == 0) {
      ++count;
      pos += m;
    } else {
      ++pos;
    }
  }
  return count;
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

// The methods: each string is read as its raw bytes, whatever its encoding.
namespace {
std::span<const uint8_t> Bytes(const rbData& v) { return {v.data(), v.size()}; }

int64_t SearchRanges(REALstring target, REALstring find, std::initializer_list<ByteRange> ranges,
                     ByteValue value) {
  rbData t(target);
  if (t.empty()) return 0;
  rbData f(find);
  return FindFirstByte(Bytes(t), Bytes(f), {ranges.begin(), ranges.size()}, value);
}
}  // namespace

int64_t InStrBytesQZT(REALstring target, REALstring find) {
  return SearchRanges(target, find, {}, ByteValue::kUnsigned);
}

int64_t InStrByteRange1QZT(REALstring target, int64_t start, int64_t end) {
  return SearchRanges(target, nullptr, {{start, end}}, ByteValue::kUnsigned);
}

int64_t InStrByteRange2QZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2) {
  return SearchRanges(target, nullptr, {{start, end}, {start2, end2}}, ByteValue::kUnsigned);
}

int64_t InStrByteRange3QZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2,
                           int64_t start3, int64_t end3) {
  return SearchRanges(target, nullptr, {{start, end}, {start2, end2}, {start3, end3}}, ByteValue::kUnsigned);
}

int64_t InStrByteRange1BQZT(REALstring target, REALstring find, int64_t start, int64_t end) {
  return SearchRanges(target, find, {{start, end}}, ByteValue::kSigned);
}

int64_t InStrByteRange2BQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2) {
  return SearchRanges(target, find, {{start, end}, {start2, end2}}, ByteValue::kSigned);
}

int64_t InStrByteRange3BQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2, int64_t start3, int64_t end3) {
  return SearchRanges(target, find, {{start, end}, {start2, end2}, {start3, end3}}, ByteValue::kSigned);
}

int64_t CountOccurancesQZT(REALstring s, REALstring find) {
  rbData text(s), pattern(find);
  return CountOccurrences(Bytes(text), Bytes(pattern));
}
