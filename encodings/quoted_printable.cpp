// Quoted-printable: the byte-at-a-time encoder on EncodeData and a faster one
// that copies runs of plain bytes and encodes 16-byte blocks at once; the
// byte-at-a-time decoder and faster ones that skip to the next "=" or line
// break (SSE2, NEON) or decode 64-byte blocks of common pieces at once
// (AVX-512).
#include "encodings/quoted_printable.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "encodings/hex_digits.h"
#include "dispatch/cpu_features.h"
#include "simd/neon_masks.h"

namespace qzt {

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

constexpr bool IsLineBreak(uint8_t c) { return c == kCR || c == kLF; }

constexpr std::array<int32_t, 256> kCharClasses = [] {
  std::array<int32_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c == '\t' || c == ' ') t[c] = EncodeData::kBlank;
    else if (c == kCR || c == kLF) t[c] = EncodeData::kLineBreak;
    else if (c >= 0x21 && c <= 0x7E && c != '=') t[c] = EncodeData::kLiteral;
    else t[c] = EncodeData::kEncode;
  }
  return t;
}();

// The byte after a line break byte c at in[i] when it is its partner (CR for
// LF, LF for CR), so that CR LF and LF CR are one break.
inline size_t SkipLineBreakPartner(const uint8_t* in, size_t n, size_t i, uint8_t c) {
  return i < n && IsLineBreak(in[i]) && in[i] != c ? i + 1 : i;
}

// Decodes from in[i] until i reaches stop; a piece that begins before stop is
// read to its end. Writes at most one byte per byte read; returns the count.
size_t DecodeTokens(const uint8_t* in, size_t n, size_t& i, size_t stop, uint8_t* out) {
  uint8_t* o = out;
  while (i < stop) {
    const uint8_t c = in[i++];
    if (IsLineBreak(c)) {
      i = SkipLineBreakPartner(in, n, i, c);
      *o++ = '\n';
      continue;
    }
    if (c != '=') {
      *o++ = c;
      continue;
    }
    if (i == n) break;  // a lone "=" at the end
    const uint8_t d = in[i++];
    if (IsLineBreak(d)) {  // soft line break
      i = SkipLineBreakPartner(in, n, i, d);
      continue;
    }
    if (d == ' ' || d == '\t') {
      // A soft break with transport padding; anything else up to the end of
      // the line goes with it.
      while (i < n && !IsLineBreak(in[i])) ++i;
      if (i < n) {
        const uint8_t e = in[i++];
        i = SkipLineBreakPartner(in, n, i, e);
      }
      continue;
    }
    if (i == n) break;  // one digit only
    const uint8_t e = in[i++];
    const int hi = kHexDigitValue[d];
    const int lo = kHexDigitValue[e];
    if (hi >= 0 && lo >= 0) *o++ = static_cast<uint8_t>(hi * 16 + lo);
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

EncodeData::EncodeData(const uint8_t* in, size_t n, int32_t maxLineLength)
    : input(in), input_size(n), max_line_length(maxLineLength), char_class(kCharClasses) {
  output.reserve(n + 1024);
}

void EncodeData::output_line_break() {
  static constexpr char line_break[2] = {'\r', '\n'};
  output.append(line_break, 2);
  column = 0;
}

void EncodeData::soft_line_break() {
  output.push_back('=');
  output_line_break();
}

// The column arithmetic is 64-bit so that a line limit near 2^31 cannot
// overflow it.
void EncodeData::emit_literally(int c) {
  int64_t next = int64_t{column} + 1;
  if (next >= int64_t{max_line_length} - 1) {
    soft_line_break();
    next = 1;
  }
  column = static_cast<int32_t>(next);
  output.push_back(static_cast<char>(c));
}

void EncodeData::emit_hex_encoded(int c) {
  int64_t next = int64_t{column} + 3;
  if (next >= int64_t{max_line_length} - 1) {
    soft_line_break();
    next = 3;
  }
  column = static_cast<int32_t>(next);
  const char escape[3] = {'=', kHexDigits[(c >> 4) & 15], kHexDigits[c & 15]};
  output.append(escape, 3);
}

void EncodeData::write_pending_blank_literally() {
  if (!pending_blank) return;
  emit_literally(pending_blank);
  pending_blank = 0;
}

void EncodeData::consume_line_break_partner(uint8_t c) {
  position = SkipLineBreakPartner(input, input_size, position, c);
}

void EncodeData::Encode() {
  uint64_t hardBreaks = 0;
  while (position < input_size) {
    const uint8_t c = input[position++];
    switch (char_class[c]) {
      case kEncode:
        write_pending_blank_literally();
        emit_hex_encoded(c);
        break;
      case kLiteral:
        write_pending_blank_literally();
        emit_literally(c);
        break;
      case kBlank:
        // Only the last blank of a run is held: it alone may end a line.
        write_pending_blank_literally();
        pending_blank = c;
        break;
      case kLineBreak:
        consume_line_break_partner(c);
        // Transports strip white space at the end of a line, so it is encoded.
        if (pending_blank) emit_hex_encoded(pending_blank);
        pending_blank = 0;
        output_line_break();
        ++hardBreaks;
        break;
    }
  }
  // The end of the input ends a line too.
  if (pending_blank) emit_hex_encoded(pending_blank);
  pending_blank = 0;
  if (hardBreaks > 0 && column > 0) soft_line_break();
}

namespace {
int32_t MaxLineLength(int64_t lineLen) {
  const auto maxLineLength = static_cast<int32_t>(static_cast<uint32_t>(lineLen));
  return maxLineLength <= 1 ? 72 : maxLineLength;
}
}  // namespace

std::string QuotedPrintableEncodeScalar(const uint8_t* in, size_t n, int64_t lineLen) {
  EncodeData data(in, n, MaxLineLength(lineLen));
  data.Encode();
  return std::move(data.output);
}

namespace {

// The fast encoder copies "plain" bytes as they are: literal bytes, and blanks
// followed by a byte that is not a line break (the plain encoder writes such a
// blank literally once it sees the next byte). A blank before a line break or
// at the end is escaped.

// Copies the plain bytes that in[0..avail) starts with, at most limit of them
// (limit <= avail), to o and returns their count. Writes may run up to 64
// bytes past the count (the caller keeps that room).
size_t CopyPlainScalar(const uint8_t* in, size_t avail, size_t limit, uint8_t* o) {
  size_t k = 0;
  for (; k < limit; ++k) {
    const int32_t cls = kCharClasses[in[k]];
    if (cls != EncodeData::kLiteral && !(cls == EncodeData::kBlank && k + 1 < avail && !IsLineBreak(in[k + 1]))) break;
    o[k] = in[k];
  }
  return k;
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(sse2)
size_t CopyPlainSse2(const uint8_t* in, size_t avail, size_t limit, uint8_t* o) {
  size_t k = 0;
  for (; k < limit && avail - k >= 17; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 1));
    // Bytes from 0x80 up are negative, so the signed compares leave them out.
    const __m128i literal = _mm_andnot_si128(
        _mm_cmpeq_epi8(v, _mm_set1_epi8('=')),
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F))));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    const __m128i nextBreak =
        _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(kCR)), _mm_cmpeq_epi8(next, _mm_set1_epi8(kLF)));
    const __m128i plain = _mm_or_si128(literal, _mm_andnot_si128(nextBreak, blank));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), v);
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFF;
    if (other) return std::min(limit, k + static_cast<size_t>(std::countr_zero(other)));
  }
  if (k >= limit) return limit;
  return k + CopyPlainScalar(in + k, avail - k, limit - k, o + k);
}
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512vbmi2)
// Masked loads never touch the bytes past avail.
size_t CopyPlainAvx512(const uint8_t* in, size_t avail, size_t limit, uint8_t* o) {
  constexpr uint64_t kAll = ~uint64_t{0};
  for (size_t k = 0; k < limit; k += 64) {
    const size_t rest = avail - k;
    const uint64_t inside = rest >= 64 ? kAll : (uint64_t{1} << rest) - 1;
    const uint64_t nextInside = rest - 1 >= 64 ? kAll : (uint64_t{1} << (rest - 1)) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(inside, in + k);
    const __m512i next = _mm512_maskz_loadu_epi8(nextInside, in + k + 1);
    const uint64_t literal =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(0x21)), _mm512_set1_epi8(0x5E)) &
        ~_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('='));
    const uint64_t blank =
        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\t'));
    // A blank in the last byte has no next byte and is not plain.
    const uint64_t nextBreak = _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(kCR)) |
                               _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(kLF)) | ~nextInside;
    const uint64_t plain = (literal | (blank & ~nextBreak)) & inside;
    _mm512_storeu_si512(o + k, v);
    if (~plain) return std::min(limit, k + static_cast<size_t>(_tzcnt_u64(~plain)));
  }
  return limit;
}
QZT_END_LEVEL
#endif

using CopyPlain = size_t (*)(const uint8_t*, size_t, size_t, uint8_t*);

// Encodes the longest prefix of the 16 bytes in[0..16) whose pieces fit in
// room (L - 2 less the column) when none of in[0..17) is a line break (so
// every blank among them is plain). Writes 64 bytes at o, sets *consumed to
// the bytes encoded and returns the length of their pieces; when there is a
// line break, returns 0 with *consumed 0 and writes nothing.
using EncodeBlock = int64_t (*)(const uint8_t* in, int64_t room, uint8_t* o, size_t* consumed);

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512vbmi2)
// Each input byte owns three bits of a 48-bit layout: its first output byte,
// and the two digits an escape adds. Dropping the unused bits (PEXT by the
// bits in use) gives where each output byte goes; byte expansion puts it there.
int64_t EncodeBlock16(
    const uint8_t* in, int64_t room, uint8_t* o, size_t* consumed) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
  const __mmask16 breaks = _mm_cmpeq_epi8_mask(v, _mm_set1_epi8(kCR)) | _mm_cmpeq_epi8_mask(v, _mm_set1_epi8(kLF)) |
                           _mm_cmpeq_epi8_mask(next, _mm_set1_epi8(kCR)) |
                           _mm_cmpeq_epi8_mask(next, _mm_set1_epi8(kLF));
  *consumed = 0;
  if (breaks) return 0;
  const __mmask16 plain = (_mm_cmplt_epu8_mask(_mm_sub_epi8(v, _mm_set1_epi8(0x21)), _mm_set1_epi8(0x5E)) &
                           ~_mm_cmpeq_epi8_mask(v, _mm_set1_epi8('='))) |
                          _mm_cmpeq_epi8_mask(v, _mm_set1_epi8(' ')) | _mm_cmpeq_epi8_mask(v, _mm_set1_epi8('\t'));
  const uint64_t escapes = static_cast<uint16_t>(~plain);
  constexpr uint64_t kFirst = 0x249249249249;  // bits 0, 3, ..., 45
  const uint64_t high = _pdep_u64(escapes, kFirst << 1);
  const uint64_t low = high << 1;
  const uint64_t used = kFirst | high | low;
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i highDigits = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
  const __m128i lowDigits = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
  const __m128i first = _mm_mask_blend_epi8(static_cast<__mmask16>(escapes), v, _mm_set1_epi8('='));
  const uint64_t starts = _pext_u64(kFirst, used);
  const __m512i out = _mm512_or_si512(
      _mm512_maskz_expand_epi8(starts, _mm512_zextsi128_si512(first)),
      _mm512_or_si512(_mm512_maskz_expand_epi8(_pext_u64(high, used),
                                               _mm512_zextsi128_si512(_mm_maskz_compress_epi8(
                                                   static_cast<__mmask16>(escapes), highDigits))),
                      _mm512_maskz_expand_epi8(_pext_u64(low, used),
                                               _mm512_zextsi128_si512(_mm_maskz_compress_epi8(
                                                   static_cast<__mmask16>(escapes), lowDigits)))));
  _mm512_storeu_si512(o, out);
  const int64_t length = 16 + 2 * static_cast<int64_t>(_mm_popcnt_u64(escapes));
  if (length <= room) {
    *consumed = 16;
    return length;
  }
  // A piece fits when the next one starts at room or before.
  const uint64_t fitting = room > 0 ? starts & ((uint64_t{2} << room) - 2) : 0;
  *consumed = static_cast<size_t>(_mm_popcnt_u64(fitting));
  return static_cast<int64_t>(_tzcnt_u64(_pdep_u64(uint64_t{1} << *consumed, starts)));
}
QZT_END_LEVEL
#endif

static_assert(std::endian::native == std::endian::little, "a piece stored as a word puts its first byte first");

// Per byte: its escape ("=" and two upper-case hex digits) in the low bytes
// and 3, the escape's length, in the high byte.
constexpr std::array<uint32_t, 256> kEscapes = [] {
  std::array<uint32_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c)
    t[c] = 3u << 24 | '=' | uint32_t(uint8_t(kHexDigits[c >> 4])) << 8 | uint32_t(uint8_t(kHexDigits[c & 15])) << 16;
  return t;
}();

// Per byte: the piece it usually gives (itself with length 1 for literal
// bytes and blanks, its escape for the rest), 0 for line breaks.
constexpr std::array<uint32_t, 256> kPieces = [] {
  std::array<uint32_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    const int32_t cls = kCharClasses[c];
    t[c] = cls == EncodeData::kLineBreak ? 0 : cls == EncodeData::kEncode ? kEscapes[c] : 1u << 24 | c;
  }
  return t;
}();

// Bit 0: a literal byte, which always starts a plain run; bit 1: a literal
// byte or a blank, which may go on with one.
constexpr std::array<uint8_t, 256> kRunBytes = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c)
    t[c] = kCharClasses[c] == EncodeData::kLiteral ? 3 : kCharClasses[c] == EncodeData::kBlank ? 2 : 0;
  return t;
}();

// The encoder of EncodeData with the same line rules, writing through a
// pointer into room the caller made. Runs of plain bytes are copied up to the
// end of the line at once, blocks of bytes without line breaks are encoded at
// once where the path can (encodeBlock not null), other bytes go through a
// table of pieces.
template <CopyPlain copyPlain, EncodeBlock encodeBlock>
class FastEncoder {
 public:
  FastEncoder(const uint8_t* in, size_t n, int32_t maxLineLength)
      : in_(in), n_(n), literalRoom_(int64_t{maxLineLength} - 2),
        // Blocks need room for at least one escape on a fresh line.
        blocks_(encodeBlock != nullptr && maxLineLength >= 10) {}

  // Returns the output length.
  size_t Encode(uint8_t* out) {
    uint8_t* o = out;
    int64_t column = 0;
    bool hardBreaks = false;
    size_t bytewiseUntil = 0;
    size_t i = 0;
    // The cursor and column live in locals: stores through a byte pointer
    // would make the compiler reload members after each one.
    while (i < n_) {
      const uint8_t c = in_[i];
      uint32_t piece = kPieces[c];
      if (piece == 0) {  // a line break
        i = SkipLineBreakPartner(in_, n_, i + 1, c);
        std::memcpy(o, "\r\n", 2);
        o += 2;
        column = 0;
        hardBreaks = true;
        continue;
      }
      // Sixteen bytes at once, or as many as fit on the line before a soft
      // break. After a block with a line break, the next sixteen bytes go on
      // without blocks.
      if (blocks_ && i >= bytewiseUntil && i + 17 <= n_) {
        size_t consumed;
        const int64_t length = encodeBlock(in_ + i, literalRoom_ - column, o, &consumed);
        if (length > 0 || consumed > 0) {
          o += length;
          column += length;
          i += consumed;
          if (consumed < 16) SoftBreak(o, column);
          continue;
        }
        bytewiseUntil = i + 16;
      }
      // A literal byte and three that may be plain start a run worth copying
      // at once; the test seldom passes on binary data.
      if (i + 4 < n_ && (kRunBytes[c] << 1 & kRunBytes[in_[i + 1]] & kRunBytes[in_[i + 2]] & kRunBytes[in_[i + 3]] & 2)) {
        i = CopyRun(i, o, column);
        continue;
      }
      // A blank before a line break or at the end is escaped.
      if ((c == ' ' || c == '\t') && (i + 1 == n_ || IsLineBreak(in_[i + 1]))) piece = kEscapes[c];
      // A piece of length 1 goes on the line while the column is below
      // L - 2, one of length 3 while it is below L - 4.
      const int64_t length = piece >> 24;
      if (column >= literalRoom_ + 1 - length) SoftBreak(o, column);
      std::memcpy(o, &piece, 4);  // the room always has a byte to spare
      o += length;
      column += length;
      ++i;
    }
    if (hardBreaks && column > 0) SoftBreak(o, column);
    return static_cast<size_t>(o - out);
  }

 private:
  static void SoftBreak(uint8_t*& o, int64_t& column) {
    std::memcpy(o, "=\r\n", 3);
    o += 3;
    column = 0;
  }

  bool Plain(size_t i) const {
    const int32_t cls = kCharClasses[in_[i]];
    return cls == EncodeData::kLiteral || (cls == EncodeData::kBlank && i + 1 < n_ && !IsLineBreak(in_[i + 1]));
  }

  // Copies the plain bytes from in[i] (at least one), with soft breaks where
  // lines fill; returns the new i.
  size_t CopyRun(size_t i, uint8_t*& o, int64_t& column) const {
    while (i < n_) {
      int64_t room = literalRoom_ - column;
      if (room <= 0) {
        if (!Plain(i)) break;  // the line is full, but the run ended with it
        SoftBreak(o, column);
        room = literalRoom_ > 1 ? literalRoom_ : 1;
      }
      const size_t limit = n_ - i < static_cast<uint64_t>(room) ? n_ - i : static_cast<size_t>(room);
      const size_t k = copyPlain(in_ + i, n_ - i, limit, o);
      o += k;
      column += static_cast<int64_t>(k);
      i += k;
      if (k < limit) break;
    }
    return i;
  }

  const uint8_t* in_;
  size_t n_;
  int64_t literalRoom_;  // a literal goes on the line while the column is below this
  bool blocks_;
};

template <CopyPlain copyPlain, EncodeBlock encodeBlock>
size_t QuotedPrintableEncodeWith(const uint8_t* in, size_t n, int64_t lineLen, uint8_t* out) {
  return FastEncoder<copyPlain, encodeBlock>(in, n, MaxLineLength(lineLen)).Encode(out);
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(sse2)
constexpr QuotedPrintableEncodeFn* Encode = QuotedPrintableEncodeWith<CopyPlainSse2, nullptr>;
QZT_END_LEVEL
QZT_BEGIN_LEVEL(avx512vbmi2)
constexpr QuotedPrintableEncodeFn* Encode = QuotedPrintableEncodeWith<CopyPlainAvx512, EncodeBlock16>;
QZT_END_LEVEL
#endif

constexpr KernelPath<QuotedPrintableEncodeFn> kEncodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512vbmi2, Encode),
    QZT_PATH(sse2, Encode),
#endif
    QZT_PLAIN_PATH((QuotedPrintableEncodeWith<CopyPlainScalar, nullptr>))};

}  // namespace

namespace {
// What a byte may add to the output beyond its own byte: two digits for an
// escape; for a line break byte, LF of CR LF and the two digits of a blank
// before it that is escaped.
constexpr std::array<uint8_t, 256> kExtraBytes = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    t[b] = kCharClasses[b] == EncodeData::kEncode ? 2 : kCharClasses[b] == EncodeData::kLineBreak ? 3 : 0;
  return t;
}();
}  // namespace

namespace {
uint64_t ExtraBytesPlain(const uint8_t* in, size_t n) {
  uint64_t extra = 0;
  for (size_t i = 0; i < n; ++i) extra += kExtraBytes[in[i]];
  return extra;
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512vbmi2)
// 64 bytes a step: the table's four quarters in four vectors, two byte
// permutes over halves of it, the top bit choosing between them, and the
// extra bytes summed in eight 64-bit lanes.
uint64_t ExtraBytesVbmi(const uint8_t* in, size_t n) {
  const __m512i t0 = _mm512_loadu_si512(kExtraBytes.data()), t1 = _mm512_loadu_si512(kExtraBytes.data() + 64);
  const __m512i t2 = _mm512_loadu_si512(kExtraBytes.data() + 128), t3 = _mm512_loadu_si512(kExtraBytes.data() + 192);
  __m512i sums = _mm512_setzero_si512();
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1), high = _mm512_permutex2var_epi8(t2, v, t3);
    const __m512i extra = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
    sums = _mm512_add_epi64(sums, _mm512_sad_epu8(extra, _mm512_setzero_si512()));
  }
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, sums);
  uint64_t extra = 0;
  for (const uint64_t lane : lanes) extra += lane;
  return extra + ExtraBytesPlain(in + i, n - i);
}
QZT_END_LEVEL
#endif

constexpr KernelPath<QuotedPrintableExtraBytesFn> kExtraBytesList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512vbmi2, ExtraBytesVbmi),
#endif
    QZT_PLAIN_PATH(ExtraBytesPlain)};
}  // namespace

constinit const KernelPaths<QuotedPrintableExtraBytesFn> kQuotedPrintableExtraBytesPaths{
    "quoted_printable_extra_bytes", kExtraBytesList};

size_t QuotedPrintableEncodeRoom(const uint8_t* in, size_t n, int64_t lineLen) {
  const int64_t maxLineLength = MaxLineLength(lineLen);
  if (n > SIZE_MAX / 8) return SIZE_MAX;
  // The pieces: every byte, what escapes and breaks add, and a blank at the
  // end escaped.
  const size_t pieces = n + 2 + static_cast<size_t>(kQuotedPrintableExtraBytesPaths(in, n));
  // For L >= 5 a soft break ends a line of at least L - 4 piece bytes; below
  // that one may come before every piece. One more may end the output.
  const size_t softBreaks = (maxLineLength >= 5 ? pieces / static_cast<size_t>(maxLineLength - 4) : n) + 1;
  return pieces + 3 * softBreaks + kQuotedPrintableEncodeSpare;
}

constinit const KernelPaths<QuotedPrintableEncodeFn> kQuotedPrintableEncodePaths{"quoted_printable_encode",
                                                                                kEncodeList};

size_t QuotedPrintableEncode(const uint8_t* in, size_t n, int64_t lineLen, uint8_t* out) {
  return kQuotedPrintableEncodePaths(in, n, lineLen, out);
}

size_t QuotedPrintableDecodeScalar(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  return DecodeTokens(in, n, i, n, out);
}

#ifdef QZT_X86_PATHS
namespace {

QZT_BEGIN_LEVEL(sse2)
#include "simd/sse.h"
using W = Sse;
#include "encodings/qp_skipping_steps.inc"
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512vbmi2)
// Decodes 64-byte blocks while a block and the two bytes after it fit. A
// block whose pieces are all plain bytes, "=" and two hex digits, "=" CR LF,
// "=" LF (not followed by CR), CR LF, or an LF not followed by CR, is decoded
// at once: escapes become their byte, the bytes that give nothing are packed
// out. A piece may end in the next block, which then drops its first bytes
// (or, after a CR, keeps the LF as the pair's line break). Any other block
// (transport padding, a lone CR, LF CR, a bad escape) goes through
// DecodeTokens. Blocks advance by 64 bytes whatever they hold, so that the
// next loads need not wait for this block's masks. The output never runs
// ahead of the input, so a 64-byte store stays inside n bytes.
uint8_t* DecodeBlocks64(const uint8_t* in, size_t n, size_t& i, uint8_t* o) {
  const __m512i equalsSign = _mm512_set1_epi8('=');
  const __m512i cr = _mm512_set1_epi8(kCR);
  const __m512i lf = _mm512_set1_epi8(kLF);
  uint64_t carry = 0;     // first bytes of this block that end a piece of the block before
  uint64_t crBefore = 0;  // 1: the block before ended in a CR whose LF is byte 0 here
  while (i + 66 <= n) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const uint64_t equals = _mm512_cmpeq_epi8_mask(v, equalsSign);
    const uint64_t crs = _mm512_cmpeq_epi8_mask(v, cr);
    const uint64_t lfs = _mm512_cmpeq_epi8_mask(v, lf);
    if ((equals | crs | lfs | carry) == 0) {
      _mm512_storeu_si512(o, v);
      o += 64;
      i += 64;
      continue;
    }
    const __m512i next1 = _mm512_loadu_si512(in + i + 1);
    const __m512i next2 = _mm512_loadu_si512(in + i + 2);
    const uint64_t crNext1 = _mm512_cmpeq_epi8_mask(next1, cr);
    const uint64_t lfNext1 = _mm512_cmpeq_epi8_mask(next1, lf);
    const uint64_t crNext2 = _mm512_cmpeq_epi8_mask(next2, cr);
    const uint64_t lfNext2 = _mm512_cmpeq_epi8_mask(next2, lf);
    const uint64_t hex = equals & HexDigitMask(next1) & HexDigitMask(next2);
    const uint64_t softCrLf = equals & crNext1 & lfNext2;
    const uint64_t softLf = equals & lfNext1 & ~crNext2;
    const bool plain = (equals & ~(hex | softCrLf | softLf)) == 0 && (crs & ~lfNext1) == 0 &&
                       (lfs & ~((crs << 1) | carry | crBefore) & crNext1) == 0;
    if (!plain) {
      // Finish the piece the block before began, then go byte by byte.
      if (crBefore) *o++ = '\n';
      const size_t blockEnd = i + 64;
      i += crBefore ? 1 : static_cast<size_t>(_mm_popcnt_u64(carry));
      o += DecodeTokens(in, n, i, blockEnd, o);
      carry = crBefore = 0;
      continue;
    }
    const __m512i values = _mm512_or_si512(_mm512_slli_epi16(HexValuesOf(next1), 4), HexValuesOf(next2));
    const __m512i bytes = _mm512_mask_blend_epi8(hex, v, values);
    const uint64_t drop =
        (hex << 1) | (hex << 2) | softCrLf | (softCrLf << 2) | softLf | (softLf << 1) | crs | carry;
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(~drop, bytes));
    o += 64 - _mm_popcnt_u64(drop);
    const uint64_t threeBytePieces = hex | softCrLf;
    carry = (threeBytePieces >> 62 & 1) | (threeBytePieces >> 63) * 3 | softLf >> 63;
    crBefore = (crs & ~(softCrLf << 1)) >> 63;
    i += 64;
  }
  if (crBefore) *o++ = '\n';
  i += crBefore ? 1 : static_cast<size_t>(_mm_popcnt_u64(carry));
  return o;
}
QZT_END_LEVEL

}  // namespace
#endif

#ifdef QZT_ARM64_PATHS
namespace {

QZT_BEGIN_LEVEL(neon)
#include "simd/neon.h"
using W = Neon;
#include "encodings/qp_skipping_steps.inc"
QZT_END_LEVEL

}  // namespace
#endif

namespace {
// A block loop for the leading bytes, the plain decoder for the rest.
template <uint8_t* (*Blocks)(const uint8_t*, size_t, size_t&, uint8_t*)>
size_t QuotedPrintableDecodeWith(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  uint8_t* o = Blocks(in, n, i, out);
  return static_cast<size_t>(o - out) + DecodeTokens(in, n, i, n, o);
}

constexpr KernelPath<QuotedPrintableDecodeFn> kDecodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512vbmi2, QuotedPrintableDecodeWith, DecodeBlocks64),
    QZT_PATH_OF(sse2, QuotedPrintableDecodeWith, DecodeSkipping),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, QuotedPrintableDecodeWith, DecodeSkipping),
#endif
    QZT_PLAIN_PATH(QuotedPrintableDecodeScalar)};
}  // namespace

constinit const KernelPaths<QuotedPrintableDecodeFn> kQuotedPrintableDecodePaths{"quoted_printable_decode",
                                                                                kDecodeList};

size_t QuotedPrintableDecode(const uint8_t* in, size_t n, uint8_t* out) {
  return kQuotedPrintableDecodePaths(in, n, out);
}

}  // namespace qzt
