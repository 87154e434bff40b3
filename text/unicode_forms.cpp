// Unicode forms and byte-order marks. The conversions are the host's own; the
// marks are handed to the host as code units of the form they belong to.
#include "text/unicode_forms.h"

#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

ByteOrderMark DetectByteOrderMark(const uint8_t* b, size_t n) {
  if (n >= 4) {
    switch (b[0]) {
      case 0xFF:
        if (b[1] != 0xFE) return kNoMark;
        return b[2] == 0 && b[3] == 0 ? kMarkUTF32LittleEndian : kMarkUTF16LittleEndian;
      case 0x00:
        return b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF ? kMarkUTF32BigEndian : kNoMark;
      case 0xEF:
        return b[1] == 0xBB && b[2] == 0xBF ? kMarkUTF8 : kNoMark;
      case 0xFE:
        return b[1] == 0xFF ? kMarkUTF16BigEndian : kNoMark;
      default:
        return kNoMark;
    }
  }
  if (n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kMarkUTF8;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return kMarkUTF16LittleEndian;
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return kMarkUTF16BigEndian;
  return kNoMark;
}

namespace {
// The host's conversion of s. A result without bytes is nil, as every empty
// result is; a non-empty string the host will not convert throws.
REALstring Converted(REALstring s, uint32_t encoding, const char* form) {
  if (!s) return nullptr;
  REALstring converted = REALConvertString(s, encoding);
  if (!converted) {
    if (REALStringLenB(s) > 0) throw TextNotConverted(form);
    return nullptr;
  }
  if (REALStringLenB(converted) > 0) return converted;
  REALUnlockString(converted);
  return nullptr;
}
}  // namespace

REALstring RBUnicodeString(REALstring s) { return Converted(s, enc::kUTF16, "UTF-16"); }

REALstring RBNativeString(REALstring s) { return Converted(s, enc::kUTF8, "UTF-8"); }

int64_t DetectUnicodeMarkers(REALstring s) {
  rbData bytes(s);
  return DetectByteOrderMark(bytes.data(), bytes.size());
}

REALstring GetUnicodeMarkers(int64_t kind) {
  // Each kind is one code unit of its form in native order: U+FEFF, or for
  // the big-endian kinds the unit that a little-endian reader makes of their
  // bytes (U+FFFE, and 0xFFFE0000, which is no code point at all).
  static constexpr uint8_t kUTF8Mark[] = {0xEF, 0xBB, 0xBF};
  static constexpr uint16_t kUTF16Mark = 0xFEFF, kUTF16Swapped = 0xFFFE;
  static constexpr uint32_t kUTF32Mark = 0x0000FEFF, kUTF32Swapped = 0xFFFE0000;
  switch (kind) {
    case kMarkUTF8:
      return REALBuildUnicodeString(kUTF8Mark, sizeof kUTF8Mark, enc::kUTF8);
    case 2:
    case kMarkUTF16LittleEndian:
      return REALBuildUnicodeString(&kUTF16Mark, sizeof kUTF16Mark, enc::kUTF16);
    case kMarkUTF16BigEndian:
      return REALBuildUnicodeString(&kUTF16Swapped, sizeof kUTF16Swapped, enc::kUTF16);
    case 5:
    case kMarkUTF32LittleEndian:
      return REALBuildUnicodeString(&kUTF32Mark, sizeof kUTF32Mark, enc::kUTF32);
    case kMarkUTF32BigEndian:
      return REALBuildUnicodeString(&kUTF32Swapped, sizeof kUTF32Swapped, enc::kUTF32);
    default:
      return nullptr;
  }
}
