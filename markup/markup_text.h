// What the markup kernels and adapters share: the five markup characters, the
// leading byte-order mark, and handing back the argument itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/glue.h"
#include "plugin/host_abi.h"
#include "plugin/host_strings.h"

// All bits set when c is one of the five markup characters (quotation mark,
// ampersand, apostrophe, less-than, greater-than), else 0. Scans or these
// masks together over a block without branching, which the compiler turns
// into vector compares.
template <typename Unit>
constexpr Unit TrueMask(bool b) {
  return static_cast<Unit>(-static_cast<int>(b));
}
template <typename Unit>
constexpr Unit MarkupMask(Unit c) {
  return TrueMask<Unit>(c == 0x22) | TrueMask<Unit>(c == 0x26) | TrueMask<Unit>(c == 0x27) |
         TrueMask<Unit>(c == 0x3C) | TrueMask<Unit>(c == 0x3E);
}
constexpr bool IsMarkupCharacter(char32_t c) { return MarkupMask<uint32_t>(c) != 0; }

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
