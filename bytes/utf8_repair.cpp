// UTF-8 validation and repair: the fast prefix scan, the repair kernel, and the
// three CheckUTF8QZT overloads that feed it a pointer, a memory block or a string.
#include "bytes/utf8_repair.h"

#include <array>
#include <cstring>
#include <new>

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

size_t Utf8ValidPrefix(const uint8_t* in, size_t n) {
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

void Utf8Repair(const uint8_t* in, size_t n, std::string_view replacement, std::string& out) {
  size_t i = 0;
  for (;;) {
    const size_t valid = Utf8ValidPrefix(in + i, n - i);
    out.append(reinterpret_cast<const char*>(in + i), valid);
    i += valid;
    if (i == n) return;
    out.append(replacement);
    ++i;
  }
}

namespace {
// The placeholder's UTF-8 form up to its first NUL byte; nil gives "". A form
// lost to a failed allocation must not pass for an empty placeholder, which
// would silently drop the bad bytes.
std::string_view ReplacementText(rbText& placeholder) {
  const char* text = placeholder.GetUTF8();
  const size_t n = static_cast<size_t>(placeholder.LengthUTF8());
  if (placeholder.outOfMemory()) throw std::bad_alloc();
  return {text, ::strnlen(text, n)};
}

// The worker behind all three overloads. Valid input is built straight from
// the caller's bytes, so the common case makes no copy of its own.
REALstring CheckUTF8(const uint8_t* bytes, int64_t length, REALstring placeholder) {
  if (!bytes || length <= 0) return nullptr;
  return WithCatchPolicy<REALstring>(nullptr, [&]() -> REALstring {
    const size_t n = static_cast<size_t>(length);
    const size_t valid = Utf8ValidPrefix(bytes, n);
    if (valid == n) return REALBuildUnicodeString(bytes, length, enc::kUTF8);
    rbText text(placeholder);
    const std::string_view replacement = ReplacementText(text);
    std::string out;
    out.reserve(n + 4096);
    out.append(reinterpret_cast<const char*>(bytes), valid);
    Utf8Repair(bytes + valid, n - valid, replacement, out);
    return REALBuildUnicodeString(out.data(), static_cast<int64_t>(out.size()), enc::kUTF8);
  });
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
