// What the markup kernels and adapters share: the five markup characters, the
// leading byte-order mark, and handing back the argument itself.
#pragma once

#include <string_view>

#include "plugin/glue.h"
#include "plugin/host_abi.h"
#include "plugin/host_strings.h"

// Quotation mark, ampersand, apostrophe, less-than, greater-than.
constexpr bool IsMarkupCharacter(char32_t c) { return c == 0x22 || c == 0x26 || c == 0x27 || c == 0x3C || c == 0x3E; }

// Text views drop one byte-order mark already; the encoders and the decoder
// drop one more leading U+FEFF or U+FFFE themselves.
inline std::u32string_view WithoutLeadingMark(std::u32string_view text) {
  if (!text.empty() && (text[0] == 0xFEFF || text[0] == 0xFFFE)) text.remove_prefix(1);
  return text;
}

// The argument as the result: the host gets one more reference to the very
// string it passed.
inline REALstring SameString(REALstring s) {
  REALLockString(s);
  return s;
}

// A host string (UTF-8 on the host side) from code points; none gives null.
inline REALstring BuildFromCodePoints(std::u32string_view codePoints) {
  return REALBuildUnicodeString(codePoints.data(), static_cast<int64_t>(4 * codePoints.size()), enc::kUTF32);
}
