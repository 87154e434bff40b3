// Readiness of bytes for markup: one scan that stops at the first block
// holding a byte the encoders would change.
#include "markup/readiness.h"

#include "markup/markup_text.h"

namespace qzt {

namespace {
// 0x00 and 0x80 and above in one compare: b - 1 wraps 0x00 to 0xFF.
constexpr uint8_t UnreadyMask(uint8_t b) { return TrueMask<uint8_t>(uint8_t(b - 1) >= 0x7F) | MarkupMask<uint8_t>(b); }
}  // namespace

bool AreMarkupReadyBytesPlain(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (UnreadyMask(bytes[i])) return false;
  return true;
}

bool AreMarkupReadyBytes(const uint8_t* bytes, size_t n) { return !AnyUnitMasked<32>(bytes, n, UnreadyMask); }

}  // namespace qzt
