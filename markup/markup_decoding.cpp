// Character-reference decoding: copy runs up to each ampersand, then decide
// from at most nine code points ahead whether it starts a reference. The
// plain walk defines the result; the fast one copies runs sixteen code points
// at a step (SSE2, AVX-512) and reads the nine code points after an ampersand
// as bytes, so a name is one hashed integer and a number a walk over bytes.
#include "markup/markup_decoding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "markup/code_point_blocks.h"
#include "markup/entity_tables.h"
#include "markup/markup_text.h"

namespace qzt {

namespace {

constexpr size_t kLongestCandidate = 8;  // "thetasym"

// A candidate that starts with "#" is numeric or nothing.
constexpr bool NoNameStartsWithHash() {
  for (const EscapeCode* row = escapecodes; row->code != 0; ++row)
    if (row->name[0] == '#') return false;
  return true;
}
static_assert(NoNameStartsWithHash());

int DigitValue(uint32_t c, bool hex) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (hex && c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (hex && c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// The code point of a numeric candidate ("#65", "#xE9", "#65abc"), or 0 when
// it names none. At most 8 units, so the value cannot overflow. A surrogate
// or a value past U+10FFFF names no character and no host string could hold
// it, so such a reference stays text like any other bad one. Units are code
// points, or bytes that equal them where they are ASCII.
template <typename Unit>
uint32_t NumericReference(const Unit* candidate, size_t length) {
  if (length < 2 || candidate[0] != '#') return 0;
  const bool hex = candidate[1] == 'x';
  int64_t value = 0;
  bool digits = false;
  bool negative = false;
  for (size_t k = hex ? 2 : 1; k < length; ++k) {
    const uint32_t c = candidate[k];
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

// The reference whose candidate is held in word, the first eight code points
// after the ampersand as bytes (first lowest; ASCII other than NUL as itself,
// anything else as a byte that is none), given avail code points after the
// ampersand (at least one) and the ";" among the first nine (bit k for code
// point k). Returns its code point and sets *next to the code points it spans
// with the semicolon, or returns 0.
uint32_t ReferenceInWord(uint64_t word, unsigned semicolons, size_t avail, size_t* next) {
  const size_t semicolon = static_cast<size_t>(std::countr_zero(semicolons | 0x200u));
  size_t length;
  if (semicolon < std::min<size_t>(avail, kLongestCandidate + 1)) {
    length = semicolon;
    *next = semicolon + 1;
  } else if (avail <= kLongestCandidate) {
    length = avail;  // the text ends first: as if a semicolon followed
    *next = avail;
  } else {
    return 0;
  }
  if (length == 0) return 0;
  const uint64_t key = length == 8 ? word : word & ((uint64_t{1} << (8 * length)) - 1);
  if ((key & 0xFF) != '#') return LookupEntityKey(key, length);
  // Decimal digits up to the semicolon, the common form, without the general
  // walk; anything else (hexadecimal, a sign, letters after the digits) takes it.
  if ((key >> 8 & 0xFF) != 'x' && length >= 2) {
    uint32_t value = 0;
    size_t k = 1;
    for (unsigned d; k < length && (d = static_cast<unsigned>(key >> (8 * k) & 0xFF) - '0') <= 9; ++k)
      value = value * 10 + d;
    if (k == length) return value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF) ? value : 0;
  }
  static_assert(std::endian::native == std::endian::little, "byte k of the key is its k-th code point");
  uint8_t bytes[8];
  std::memcpy(bytes, &key, 8);
  return NumericReference(bytes, length);
}

// ReferenceInWord for the code points at in (avail of them, at least one).
uint32_t ReferenceAt(const char32_t* in, size_t avail, size_t* next) {
  uint64_t word = 0;
  unsigned semicolons = 0;
#ifdef QZT_X86_PATHS
  if (avail >= 16) {
    const __m128i bytes = NarrowSixteen(in);
    word = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
    semicolons = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')))) & 0x1FF;
    return ReferenceInWord(word, semicolons, avail, next);
  }
#endif
  for (size_t k = 0; k < std::min<size_t>(avail, kLongestCandidate + 1); ++k) {
    const uint64_t byte = in[k] - 1 < 0x7F ? in[k] : 0x80;
    if (k < 8) word |= byte << (8 * k);
    if (byte == ';') semicolons |= 1u << k;
  }
  return ReferenceInWord(word, semicolons, avail, next);
}

// The walk over the text: copy(in, n, i, o) copies the code points from i up
// to the next ampersand (or the end) to o, advances o, and returns where it
// stopped.
template <typename Copy>
size_t DecodeWith(const char32_t* in, size_t n, char32_t* out, Copy&& copy) {
  char32_t* o = out;
  size_t i = 0;
  while ((i = copy(in, n, i, o)) < n) {
    ++i;
    size_t next = 0;
    const uint32_t code = i < n ? ReferenceAt(in + i, n - i, &next) : 0;
    *o++ = code != 0 ? static_cast<char32_t>(code) : U'&';
    if (code != 0) i += next;
  }
  return static_cast<size_t>(o - out);
}

size_t CopyPlain(const char32_t* in, size_t n, size_t i, char32_t*& o) {
  for (; i < n && in[i] != U'&'; ++i) *o++ = in[i];
  return i;
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(sse2)
// Sixteen code points at a step, all stored (the output never runs ahead of
// the input, so the stores stay inside n), advancing up to the first
// ampersand.
size_t CopySse2(const char32_t* in, size_t n, size_t i, char32_t*& o) {
  if (i < n && in[i] == U'&') return i;  // references back to back, as in encoded CJK
  const __m128i amp = _mm_set1_epi32('&');
  for (; i + 16 <= n; i += 16, o += 16) {
    const __m128i* v = reinterpret_cast<const __m128i*>(in + i);
    __m128i* w = reinterpret_cast<__m128i*>(o);
    const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1);
    const __m128i c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
    _mm_storeu_si128(w, a);
    _mm_storeu_si128(w + 1, b);
    _mm_storeu_si128(w + 2, c);
    _mm_storeu_si128(w + 3, d);
    const __m128i hits = _mm_packs_epi16(_mm_packs_epi32(_mm_cmpeq_epi32(a, amp), _mm_cmpeq_epi32(b, amp)),
                                         _mm_packs_epi32(_mm_cmpeq_epi32(c, amp), _mm_cmpeq_epi32(d, amp)));
    if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(m));
      o += k;
      return i + k;
    }
  }
  return CopyPlain(in, n, i, o);
}
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512bw)
size_t Copy512(const char32_t* in, size_t n, size_t i, char32_t*& o) {
  if (i < n && in[i] == U'&') return i;
  const __m512i amp = _mm512_set1_epi32('&');
  for (; i + 16 <= n; i += 16, o += 16) {
    const __m512i v = _mm512_loadu_si512(in + i);
    _mm512_storeu_si512(o, v);
    if (const unsigned m = _mm512_cmpeq_epi32_mask(v, amp)) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(m));
      o += k;
      return i + k;
    }
  }
  return CopyPlain(in, n, i, o);
}
QZT_END_LEVEL
#endif

}  // namespace

std::u32string DecodeCharacterReferencesPlain(std::u32string_view text) {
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
    if (code == 0) code = NumericReference(candidate.data(), length);
    if (code == 0) continue;
    o[-1] = static_cast<char32_t>(code);
    i = next;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

namespace {
template <size_t (*Copy)(const char32_t*, size_t, size_t, char32_t*&)>
size_t DecodeCharacterReferencesWith(const char32_t* in, size_t n, char32_t* out) {
  return DecodeWith(in, n, out, Copy);
}

constexpr KernelPath<DecodeCharacterReferencesFn> kDecodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512bw, DecodeCharacterReferencesWith, Copy512),
    QZT_PATH_OF(sse2, DecodeCharacterReferencesWith, CopySse2),
#endif
    QZT_PLAIN_PATH(DecodeCharacterReferencesWith<CopyPlain>)};
}  // namespace

constinit const KernelPaths<DecodeCharacterReferencesFn> kDecodeCharacterReferencesPaths{"character_references",
                                                                                        kDecodeList};

size_t DecodeCharacterReferencesInto(const char32_t* in, size_t n, char32_t* out) {
  return kDecodeCharacterReferencesPaths(in, n, out);
}

std::u32string DecodeCharacterReferences(std::u32string_view text) {
  return FilledString<std::u32string>(text.size(), [&](char32_t* out) {
    return DecodeCharacterReferencesInto(text.data(), text.size(), out);
  });
}

}  // namespace qzt
