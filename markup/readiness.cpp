// Readiness tests: the encoding tag first, then one scan of the bytes that
// stops at the first block holding a byte the encoders would change.
#include "markup/readiness.h"

#include "markup/markup_text.h"
#include "plugin/glue.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace {
constexpr bool IsUnready(uint8_t b) { return b == 0 || b >= 0x80 || IsMarkupCharacter(b); }
}  // namespace

bool IsMarkupReadyEncoding(uint32_t encoding) {
  return encoding == enc::kMacRoman || encoding == enc::kCP1252 || encoding == enc::kASCII ||
         encoding == enc::kUTF8;
}

bool AreMarkupReadyBytesPlain(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (IsUnready(bytes[i])) return false;
  return true;
}

bool AreMarkupReadyBytes(const uint8_t* bytes, size_t n) {
  // Blocks without an early exit inside, which the compiler turns into vector compares.
  constexpr size_t kBlock = 32;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    unsigned unready = 0;
    for (size_t k = 0; k < kBlock; ++k) unready |= IsUnready(bytes[i + k]);
    if (unready) return false;
  }
  return AreMarkupReadyBytesPlain(bytes + i, n - i);
}

bool StringIsHTMLready(REALstring s) {
  if (!s) return true;
  if (!IsMarkupReadyEncoding(REALGetStringEncoding(s))) return false;
  rbData input(s);
  return AreMarkupReadyBytes(input.data(), input.size());
}

bool StringIsXMLready(REALstring s) { return StringIsHTMLready(s); }
