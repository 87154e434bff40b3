// Mail helpers: the subject encoder and the two yEnc decoders.
#include "encodings/mail.h"

#include <array>
#include <cstring>
#include <new>

#include "encodings/byte_pack.h"
#include "encodings/escape_starts.h"
#include "encodings/hex_digits.h"
#include "dispatch/cpu_features.h"
#include "simd/neon_masks.h"

namespace qzt {

bool SubjectNeedsEncoding(std::string_view utf8) {
  for (const char ch : utf8) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b > 0x7F) return true;
  }
  return false;
}

namespace {
constexpr std::string_view kWordStart = "=?utf-8?Q?", kWordEnd = "?=";

// A raw "?" would end the word early and a raw CR or LF would break the
// header line, so these and every other control byte are escaped.
constexpr bool Escaped(uint8_t b) { return b != ' ' && !(b > 0x20 && b < 0x7F && b != '_' && b != '=' && b != '?'); }
}  // namespace

uint64_t SubjectWordLength(std::string_view utf8) {
  uint64_t length = kWordStart.size() + kWordEnd.size() + utf8.size();
  for (const char ch : utf8) length += Escaped(static_cast<uint8_t>(ch)) ? 2 : 0;
  return length;
}

uint8_t* EncodeSubjectWord(std::string_view utf8, uint8_t* out) {
  uint8_t* o = out;
  std::memcpy(o, kWordStart.data(), kWordStart.size());
  o += kWordStart.size();
  for (const char ch : utf8) {
    const auto b = static_cast<uint8_t>(ch);
    if (Escaped(b)) {
      *o++ = '=';
      *o++ = static_cast<uint8_t>(kHexDigits[b >> 4]);
      *o++ = static_cast<uint8_t>(kHexDigits[b & 15]);
    } else {
      *o++ = b == ' ' ? '_' : b;
    }
  }
  std::memcpy(o, kWordEnd.data(), kWordEnd.size());
  return o + kWordEnd.size();
}

namespace {
// Decodes from in[i] until i reaches end (an escape at end - 1 carries it one
// past); a "=" as the input's last byte gives nothing. Returns the count.
size_t DecodeRun(const uint8_t* in, size_t n, size_t& i, size_t end, uint8_t* out) {
  size_t o = 0;
  while (i < end) {
    uint8_t c = in[i++];
    if (c == '=') {
      if (i == n) break;
      c = static_cast<uint8_t>(in[i++] - 64);
    }
    out[o++] = static_cast<uint8_t>(c - 42);
  }
  return o;
}

// Sixteen bytes a step in plain C++, which compilers turn into vector code on
// any processor: a block without "=" is shifted as a whole, any other block
// goes through DecodeRun.
size_t YDecodePortable(const uint8_t* in, size_t n, uint8_t* out) {
  constexpr size_t kBlock = 16;
  size_t i = 0;
  size_t o = 0;
  while (i < n) {
    if (n - i >= kBlock) {
      // A local copy lets the compiler turn both loops into vector code:
      // it need not fear that out overlaps in.
      uint8_t block[kBlock];
      std::memcpy(block, in + i, kBlock);
      uint8_t escape = 0;
      for (size_t k = 0; k < kBlock; ++k) escape |= block[k] == '=';
      if (!escape) {
        for (size_t k = 0; k < kBlock; ++k) block[k] = static_cast<uint8_t>(block[k] - 42);
        std::memcpy(out + o, block, kBlock);
        i += kBlock;
        o += kBlock;
        continue;
      }
    }
    // A block with an escape, or the tail.
    o += DecodeRun(in, n, i, i + kBlock < n ? i + kBlock : n, out + o);
  }
  return o;
}
}  // namespace

#ifdef QZT_X86_PATHS
namespace {

QZT_BEGIN_LEVEL(ssse3)
#include "simd/sse.h"
using W = Sse;
#include "encodings/ydecode_steps.inc"
QZT_END_LEVEL

QZT_BEGIN_LEVEL(avx512vbmi2)
// The same step on 64-byte blocks for processors that pack bytes by a mask
// in one instruction.
uint8_t* YDecodeBlocks64(const uint8_t* in, size_t n, uint8_t* o, size_t* done) {
  const __m512i offset = _mm512_set1_epi8(42);
  const __m512i escapeOffset = _mm512_set1_epi8(64);
  const __m512i equalsSign = _mm512_set1_epi8('=');
  uint64_t carry = 0;  // byte 0 of this block is escaped
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i raw = _mm512_loadu_si512(in + i);
    const __m512i v = _mm512_sub_epi8(raw, offset);
    const uint64_t equals = _mm512_cmpeq_epi8_mask(raw, equalsSign);
    if ((equals | carry) == 0) {
      _mm512_storeu_si512(o, v);
      o += 64;
      continue;
    }
    const uint64_t starts = EscapeStarts<1, uint64_t>(equals, carry);
    const uint64_t escaped = starts << 1 | carry;
    carry = starts >> 63;
    const __m512i bytes = _mm512_mask_sub_epi8(v, escaped, v, escapeOffset);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(~starts, bytes));
    o += 64 - _mm_popcnt_u64(starts);
  }
  *done = i - carry;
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
#include "encodings/ydecode_steps.inc"
QZT_END_LEVEL

}  // namespace
#endif

size_t YDecodeScalar(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  return DecodeRun(in, n, i, n, out);
}

namespace {
// A block loop for the leading bytes, the plain word-at-a-time loop for the rest.
template <uint8_t* (*Blocks)(const uint8_t*, size_t, uint8_t*, size_t*)>
size_t YDecodeWith(const uint8_t* in, size_t n, uint8_t* out) {
  size_t done = 0;
  uint8_t* o = Blocks(in, n, out, &done);
  return static_cast<size_t>(o - out) + YDecodePortable(in + done, n - done, o);
}

constexpr KernelPath<YDecodeFn> kYDecodeList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx512vbmi2, YDecodeWith, YDecodeBlocks64),
    QZT_PATH_OF(ssse3, YDecodeWith, YDecodeBlocks),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, YDecodeWith, YDecodeBlocks),
#endif
    QZT_PLAIN_PATH(YDecodePortable)};
}  // namespace

constinit const KernelPaths<YDecodeFn> kYDecodePaths{"ydecode", kYDecodeList};

size_t YDecode(const uint8_t* in, size_t n, uint8_t* out) { return kYDecodePaths(in, n, out); }

}  // namespace qzt
