// Building strings: repetition by doubling copies, block-wise byte tests,
// rejection sampling for printable random bytes; the building methods.
#include "bytes/building.h"

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "plugin/system_random.h"
#include "text/views.h"

void FillRepeated(std::span<const uint8_t> pattern, uint8_t* out, size_t length) {
  if (length == 0) return;
  if (pattern.empty()) {
    std::memset(out, 0, length);
    return;
  }
  // One copy of the pattern, then the filled prefix copied after itself,
  // doubling each time; the prefix is always whole copies of the pattern.
  size_t filled = pattern.size() < length ? pattern.size() : length;
  std::memcpy(out, pattern.data(), filled);
  while (filled < length) {
    const size_t step = filled < length - filled ? filled : length - filled;
    std::memcpy(out + filled, out, step);
    filled += step;
  }
}

void FillRepeatedPlain(std::span<const uint8_t> pattern, uint8_t* out, size_t length) {
  for (size_t i = 0; i < length; ++i) out[i] = pattern.empty() ? 0 : pattern[i % pattern.size()];
}

size_t JoinBytes(std::span<const std::span<const uint8_t>> parts, uint8_t* out) {
  size_t written = 0;
  for (const auto& part : parts) {
    if (part.empty()) continue;  // an empty part may have no bytes to point at
    std::memcpy(out + written, part.data(), part.size());
    written += part.size();
  }
  return written;
}

namespace {
constexpr bool IsPrintable(uint8_t b) { return uint8_t(b - 0x20) < 0x60; }
}  // namespace

void ReplaceNonPrintable(std::span<const uint8_t> in, uint8_t replacement, uint8_t* out) {
  // Fixed-size blocks through a local copy: a loop of known length over
  // memory nothing else can point at is one the compiler turns into vector
  // selects.
  constexpr size_t kBlock = 64;
  const uint8_t* p = in.data();
  const size_t n = in.size();
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint8_t block[kBlock];
    std::memcpy(block, p + i, kBlock);
    for (size_t j = 0; j < kBlock; ++j) block[j] = IsPrintable(block[j]) ? block[j] : replacement;
    std::memcpy(out + i, block, kBlock);
  }
  for (; i < n; ++i) out[i] = IsPrintable(p[i]) ? p[i] : replacement;
}

namespace {
// Blocks of 64 bytes reduced to one flag, which the compiler does in vector
// lanes; the tail byte by byte.
template <typename Fails>
bool NoneFails(const uint8_t* p, size_t n, Fails fails) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint8_t bad = 0;
    for (size_t j = 0; j < 64; ++j) bad |= fails(p[i + j]);
    if (bad) return false;
  }
  for (; i < n; ++i)
    if (fails(p[i])) return false;
  return true;
}
}  // namespace

bool AllBytesPass(std::span<const uint8_t> bytes, int64_t mode) {
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  switch (mode) {
    case 0:
      return NoneFails(p, n, [](uint8_t b) -> uint8_t { return b >> 7; });
    case 1:
      return NoneFails(p, n, [](uint8_t b) -> uint8_t { return !IsPrintable(b); });
    case 2:
      return NoneFails(p, n, [](uint8_t b) -> uint8_t { return b < 0x20; });
    default:
      return n == 0;
  }
}

bool AllBytesPassPlain(std::span<const uint8_t> bytes, int64_t mode) {
  for (uint8_t b : bytes) {
    const bool passes = (mode == 0 && b < 0x80) || (mode == 1 && b >= 0x20 && b <= 0x7F) || (mode == 2 && b >= 0x20);
    if (!passes) return false;
  }
  return true;
}

size_t KeepUniformPrintable(uint8_t* bytes, size_t n) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    bytes[kept] = static_cast<uint8_t>(0x20 + b % 96);
    kept += b < 192;
  }
  return kept;
}

// Printable bytes are topped up until n have been kept; each round keeps
// three quarters on average.
bool FillRandom(uint8_t* out, size_t n, bool printable) {
  if (!printable) return SystemRandomBytes(out, n);
  size_t have = 0;
  while (have < n) {
    if (!SystemRandomBytes(out + have, n - have)) return false;
    have += KeepUniformPrintable(out + have, n - have);
  }
  return true;
}

// The methods. Every result's size is known from the arguments before
// anything is allocated: one that a host string cannot hold (more than
// 0x7FFFFFFF bytes) raises "OutOfMemoryException" with its size, and nothing
// of that size is ever allocated.
namespace {
REALstring ConcatBinaryStringsQZT(const std::array<REALstring, 6>& slots) {
  const rbData parts[6] = {rbData(slots[0]), rbData(slots[1]), rbData(slots[2]),
                           rbData(slots[3]), rbData(slots[4]), rbData(slots[5])};
  int64_t total = 0;  // six host strings of at most 0x7FFFFFFF bytes each: no overflow
  for (const rbData& part : parts) total += part.length();
  CheckResultSize(static_cast<uint64_t>(total));
  if (total < 1) return nullptr;
  HeapBuffer<> out = HeapBuffer<>::ForOutput(static_cast<size_t>(total));
  if (!out.ok()) throw std::bad_alloc();
  std::span<const uint8_t> bytes[6];
  for (int i = 0; i < 6; ++i) bytes[i] = {parts[i].data(), parts[i].size()};
  JoinBytes(bytes, out.data());
  return REALBuildUnicodeString(out.data(), total, enc::kUnknown);
}
}  // namespace

REALstring CreateStringQZT(int64_t length, REALstring content) {
  if (length < 1) return nullptr;
  CheckResultSize(static_cast<uint64_t>(length));
  rbData pattern(content);
  HeapBuffer<> out = HeapBuffer<>::ForOutput(static_cast<size_t>(length));
  if (!out.ok()) throw std::bad_alloc();
  FillRepeated({pattern.data(), pattern.size()}, out.data(), out.size());
  // A nil pattern has no encoding of its own: its zero bytes come back as ASCII.
  const uint32_t encoding = content ? REALGetStringEncoding(content) : enc::kMacRoman;
  return REALBuildUnicodeString(out.data(), length, encoding);
}

// Bytes from the system's cryptographic generator; the printable form is
// uniform over 0x20 to 0x7F. A generator that fails raises, never hands back
// bytes that are not random.
REALstring RandomBytesStringQZT(int64_t length, bool ascii) {
  if (length < 1) return nullptr;
  CheckResultSize(static_cast<uint64_t>(length));
  HeapBuffer<> out = HeapBuffer<>::ForOutput(static_cast<size_t>(length));
  if (!out.ok()) throw std::bad_alloc();
  if (!FillRandom(out.data(), out.size(), ascii))
    throw std::runtime_error("The system's random generator gave no bytes.");
  return REALBuildUnicodeString(out.data(), length, ascii ? enc::kASCII : enc::kUnknown);
}

REALstring ConcatBinaryStringsQZT6(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e,
                                   REALstring f) {
  return ConcatBinaryStringsQZT({a, b, c, d, e, f});
}
REALstring ConcatBinaryStringsQZT5(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e) {
  return ConcatBinaryStringsQZT({a, b, c, d, e, nullptr});
}
REALstring ConcatBinaryStringsQZT4(REALstring a, REALstring b, REALstring c, REALstring d) {
  return ConcatBinaryStringsQZT({a, b, c, d, nullptr, nullptr});
}
REALstring ConcatBinaryStringsQZT3(REALstring a, REALstring b, REALstring c) {
  return ConcatBinaryStringsQZT({a, b, c, nullptr, nullptr, nullptr});
}
REALstring ConcatBinaryStringsQZT2(REALstring a, REALstring b) {
  return ConcatBinaryStringsQZT({a, b, nullptr, nullptr, nullptr, nullptr});
}

REALstring ReplaceNonPrintableCharactersQZT(REALstring s, int64_t replaceValue) {
  rbData in(s);
  if (in.empty()) return nullptr;
  HeapBuffer<> out = HeapBuffer<>::ForOutput(in.size());
  if (!out.ok()) throw std::bad_alloc();
  ReplaceNonPrintable({in.data(), in.size()}, static_cast<uint8_t>(replaceValue & 0xFF), out.data());
  return REALBuildUnicodeString(out.data(), in.length(), enc::kASCII);
}

// A nil string is ASCII in every mode; a non-nil string without bytes is not.
bool IsASCIIString2(REALstring s, int64_t mode) {
  if (!s) return true;
  rbData in(s);
  if (in.empty()) return false;
  return AllBytesPass({in.data(), in.size()}, mode);
}

bool IsASCIIString1(REALstring s) { return IsASCIIString2(s, 0); }
