// Character-reference decoding: copy runs up to each ampersand, then decide
// from at most nine code points ahead whether it starts a reference.
#include "markup/markup_decoding.h"

#include <algorithm>
#include <cstdint>

#include "markup/entity_tables.h"
#include "markup/markup_text.h"
#include "plugin/methods.h"

namespace {

constexpr size_t kLongestCandidate = 8;  // "thetasym"

int DigitValue(char32_t c, bool hex) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (hex && c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (hex && c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// The code point of a numeric candidate ("#65", "#xE9", "#65abc"), or 0 when
// it names none. At most 8 code points, so the value cannot overflow. A
// surrogate or a value past U+10FFFF names no character and no host string
// could hold it, so such a reference stays text like any other bad one.
uint32_t NumericReference(std::u32string_view candidate) {
  if (candidate.size() < 2 || candidate[0] != '#') return 0;
  const bool hex = candidate[1] == 'x';
  int64_t value = 0;
  bool digits = false;
  bool negative = false;
  for (size_t k = hex ? 2 : 1; k < candidate.size(); ++k) {
    const char32_t c = candidate[k];
    if (c == '-') {
      negative = true;
    } else if (const int d = DigitValue(c, hex); d >= 0) {
      value = value * (hex ? 16 : 10) + d;
      digits = true;
    } else {
      break;
    }
  }
  if (!digits || negative || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return static_cast<uint32_t>(value);
}

}  // namespace

std::u32string DecodeCharacterReferences(std::u32string_view text) {
  std::u32string out(text.size(), U'\0');
  char32_t* o = out.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t amp = std::min(text.find(U'&', i), n);
    o = std::copy(text.data() + i, text.data() + amp, o);
    if (amp == n) break;
    i = amp + 1;
    *o++ = U'&';  // taken back below when a reference follows
    if (i == n) break;

    const size_t window = std::min(n - i, kLongestCandidate + 1);
    const size_t semicolon = text.substr(i, window).find(U';');
    size_t length, next;
    if (semicolon != std::u32string_view::npos) {
      length = semicolon;
      next = i + semicolon + 1;
    } else if (n - i <= kLongestCandidate) {
      length = n - i;  // the text ends first: as if a semicolon followed
      next = n;
    } else {
      continue;
    }
    if (length == 0) continue;
    const std::u32string_view candidate = text.substr(i, length);
    uint32_t code = LookupEntityCode(candidate.data(), length);
    if (code == 0) code = NumericReference(candidate);
    if (code == 0) continue;
    o[-1] = static_cast<char32_t>(code);
    i = next;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

REALstring DecodingToHTML(REALstring s) {
  // Always a new string, even when no reference was found.
  return ConvertCodePoints(
      s, [](std::u32string_view) { return true; },
      [](std::u32string_view text) { return BuildFromCodePoints(DecodeCharacterReferences(text)); });
}
