// What the markup kernels share: the five markup characters, the leading
// byte-order mark, and a kernel's output as a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

namespace qzt {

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

// The bytes each of the five markup characters adds to a text's length when
// it becomes a reference (beyond its own one), in the order quotation mark,
// ampersand, apostrophe, less-than, greater-than; each encoder takes them
// from its own pieces.
struct ReferenceExtras {
  uint8_t quot, amp, apos, lt, gt;
};
template <typename Pieces>
constexpr ReferenceExtras ExtrasOf(const Pieces& pieces) {
  auto extra = [&pieces](char c) { return static_cast<uint8_t>(pieces[static_cast<uint8_t>(c)].length - 1); };
  return {extra('"'), extra('&'), extra('\''), extra('<'), extra('>')};
}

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

// The same two steps on UTF-8 text, whose code points are its decoding: the
// view drops a leading U+FEFF, then a leading U+FFFE (EF BB BF, EF BF BE),
// and the encoders one more of either.
inline bool StartsWithMark(std::string_view utf8) {
  return utf8.size() >= 3 && utf8[0] == '\xEF' && ((utf8[1] == '\xBB' && utf8[2] == '\xBF') || (utf8[1] == '\xBF' && utf8[2] == '\xBE'));
}
inline std::string_view WithoutViewMarks(std::string_view utf8) {
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  if (utf8.starts_with("\xEF\xBF\xBE")) utf8.remove_prefix(3);
  return utf8;
}
inline std::string_view WithoutLeadingMark(std::string_view utf8) {
  if (StartsWithMark(utf8)) utf8.remove_prefix(3);
  return utf8;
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

}  // namespace qzt
