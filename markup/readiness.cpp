// Readiness tests: the encoding tag first, then one scan of the bytes that
// stops at the first block holding a byte the encoders would change.
#include "markup/readiness.h"

#include "markup/markup_text.h"
#include "plugin/glue.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace {
// 0x00 and 0x80 and above in one compare: b - 1 wraps 0x00 to 0xFF.
constexpr uint8_t UnreadyMask(uint8_t b) { return TrueMask<uint8_t>(uint8_t(b - 1) >= 0x7F) | MarkupMask<uint8_t>(b); }
}  // namespace

bool IsMarkupReadyEncoding(uint32_t encoding) {
  return encoding == enc::kMacRoman || encoding == enc::kCP1252 || encoding == enc::kASCII ||
         encoding == enc::kUTF8;
}

bool AreMarkupReadyBytesPlain(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (UnreadyMask(bytes[i])) return false;
  return true;
}

bool AreMarkupReadyBytes(const uint8_t* bytes, size_t n) { return !AnyUnitMasked<32>(bytes, n, UnreadyMask); }

bool StringIsHTMLready(REALstring s) {
  if (!s) return true;
  if (!IsMarkupReadyEncoding(REALGetStringEncoding(s))) return false;
  rbData input(s);
  return AreMarkupReadyBytes(input.data(), input.size());
}

bool StringIsXMLready(REALstring s) { return StringIsHTMLready(s); }
