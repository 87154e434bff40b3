// UTF-8 validation and repair: the fast prefix scan, the repair kernel, and the
// three CheckUTF8QZT overloads that feed it a pointer, a memory block or a string.
#include "bytes/utf8_repair.h"

#include <cstring>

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
  size_t i = 0;
  while (i < n) {
    if (n - i >= 16 && AllAscii16(in + i)) {
      i += 16;
      continue;
    }
    // A block with a high byte: walk it a sequence at a time, then try the
    // word test again, so text that is mostly multi-byte does not pay for a
    // failed test at every character.
    const size_t stop = n - i > 16 ? i + 16 : n;
    while (i < stop) {
      if (in[i] < 0x80) {
        ++i;
        continue;
      }
      const size_t length = Utf8SequenceLength(in + i, n - i);
      if (length == 0) return i;
      i += length;
    }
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
// The placeholder's UTF-8 form up to its first NUL byte; nil gives "".
std::string_view ReplacementText(rbText& placeholder) {
  const char* text = placeholder.GetUTF8();
  const size_t n = static_cast<size_t>(placeholder.LengthUTF8());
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
