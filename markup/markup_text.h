// What the markup kernels and adapters share: the five markup characters, the
// leading byte-order mark, and the frame of a method over code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>

#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/host_abi.h"
#include "plugin/host_strings.h"
#include "text/views.h"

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

// True when mask gives a nonzero value for any of the n units. Blocks are
// tested without an early exit inside, which the compiler turns into vector
// compares; the tail goes one unit at a time.
template <size_t Block, typename Unit, typename Mask>
bool AnyUnitMasked(const Unit* units, size_t n, Mask&& mask) {
  size_t i = 0;
  for (; i + Block <= n; i += Block) {
    decltype(mask(units[0])) hit = 0;
    for (size_t k = 0; k < Block; ++k) hit |= mask(units[i + k]);
    if (hit) return true;
  }
  for (; i < n; ++i)
    if (mask(units[i])) return true;
  return false;
}

// Text views drop one byte-order mark already; the encoders and the decoder
// drop one more leading U+FEFF or U+FFFE themselves.
inline std::u32string_view WithoutLeadingMark(std::u32string_view text) {
  if (!text.empty() && (text[0] == 0xFEFF || text[0] == 0xFFFE)) text.remove_prefix(1);
  return text;
}

// A method over the code points of s: nil or empty text gives the empty
// string; when changes(text) is false the host gets the very string it passed
// back (with one more reference); otherwise convert gets the text without its
// leading byte-order mark and builds the result. A text the host cannot give
// as code points throws TextNotConverted, so it never reads as empty; the
// row's guard raises what is thrown.
template <typename Changes, typename Convert>
REALstring ConvertCodePoints(REALstring s, Changes&& changes, Convert&& convert) {
  if (!s) return nullptr;
  rbText text(s);
  const std::u32string_view all = text.UTF32();
  if (all.empty()) return nullptr;
  if (!changes(all)) return ReturnArgument(s);
  return convert(WithoutLeadingMark(all));
}

// A host string (UTF-8 on the host side) from code points; none gives null.
// Against the host's limit a result counts four bytes per code point. The
// code points' room is reused for the UTF-8.
inline REALstring BuildFromCodePoints(std::span<char32_t> codePoints) {
  return REALBuildUnicodeStringFromCodePoints(codePoints.data(), codePoints.size());
}

// A kernel's output as a string: room units (SIZE_MAX when they cannot be
// counted) filled by into(data), which returns the units it wrote.
template <typename String, typename Into>
String FilledString(size_t room, Into&& into) {
  if (room == SIZE_MAX) throw std::bad_alloc();
  String out(room, typename String::value_type{});
  out.resize(into(out.data()));
  return out;
}
