// The Unicode-form methods: the host's conversions to UTF-16 and UTF-8, and
// the byte-order marks.
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/unicode_forms.h"
#include "text/views.h"

namespace qzt {

using namespace internal;
namespace {
// The host's conversion of s. A result without bytes is nil, as every empty
// result is; a non-empty string the host will not convert throws.
REALstring Converted(REALstring s, uint32_t encoding, const char* form) {
  if (!s) return nullptr;
  // Without a string's bytes an empty conversion cannot be told from a lost one.
  if (!REALHasStringBytes()) throw TextNotConverted(form);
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

REALstring UnicodeStringQZT(REALstring s) { return Converted(s, enc::kUTF16, "UTF-16"); }

REALstring NativeStringQZT(REALstring s) { return Converted(s, enc::kUTF8, "UTF-8"); }

int64_t DetectUnicodeMarkersQZT(REALstring s) {
  rbData bytes(s);
  return DetectByteOrderMark(bytes.data(), bytes.size());
}

REALstring GetUnicodeMarkersQZT(int64_t kind) {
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

}  // namespace qzt
