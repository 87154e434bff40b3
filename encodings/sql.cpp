// SQL helpers: a pair-at-a-time unescaper and a quote-aware boolean rewriter,
// both writing into a buffer as long as their input.
#include "encodings/sql.h"

#include <array>
#include <new>

namespace qzt {

namespace {
// What the byte after a backslash stands for; -1 where the pair is kept whole.
constexpr std::array<int16_t, 256> kEscapes = [] {
  std::array<int16_t, 256> t{};
  t.fill(-1);
  t['"'] = '"';
  t['%'] = '%';
  t['\''] = '\'';
  t['0'] = 0x00;
  t['Z'] = 0x1A;
  t['\\'] = '\\';
  t['_'] = '_';
  t['b'] = 0x08;
  t['n'] = 0x0A;
  t['r'] = 0x0D;
  t['t'] = 0x09;
  return t;
}();

constexpr std::array<bool, 256> kSeparators = [] {
  std::array<bool, 256> t{};
  for (unsigned b = 0x00; b <= 0x20; ++b) t[b] = true;
  for (unsigned b = 0x80; b <= 0xFF; ++b) t[b] = true;
  t['('] = t[')'] = t[','] = t[';'] = true;
  return t;
}();

uint8_t Lower(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b | 0x20) : b; }

// Whether the lower-case word sits at in[i] in any case, with a separator or
// the end of the text right after it.
bool KeywordAt(const uint8_t* in, size_t n, size_t i, const char* word, size_t length) {
  if (n - i < length) return false;
  for (size_t k = 0; k < length; ++k)
    if (Lower(in[i + k]) != static_cast<uint8_t>(word[k])) return false;
  return i + length == n || kSeparators[in[i + length]];
}
}  // namespace

size_t MySqlUnescape(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < n) {
    const uint8_t c = in[i++];
    if (c != '\\' || i == n) {
      *o++ = c;
      continue;
    }
    const uint8_t next = in[i++];
    const int16_t unescaped = kEscapes[next];
    if (unescaped >= 0) {
      *o++ = static_cast<uint8_t>(unescaped);
    } else {
      *o++ = c;
      *o++ = next;
    }
  }
  return static_cast<size_t>(o - out);
}

size_t SqlReplaceBoolean(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  bool inSingle = false, inDouble = false;
  size_t wordBytes = 0;
  size_t i = 0;
  while (i < n) {
    const uint8_t c = in[i];
    if (c == '\'' && !inDouble) inSingle = !inSingle;
    if (c == '"' && !inSingle) inDouble = !inDouble;
    wordBytes = kSeparators[c] ? 0 : wordBytes + 1;
    if (!inSingle && !inDouble && wordBytes == 1) {
      if (KeywordAt(in, n, i, "false", 5)) {
        *o++ = '0';
        i += 5;
        continue;
      }
      if (KeywordAt(in, n, i, "true", 4)) {
        *o++ = '1';
        i += 4;
        continue;
      }
    }
    *o++ = c;
    ++i;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace qzt
