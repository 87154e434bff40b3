// Mail helpers: the subject encoder and the two yEnc decoders.
#include "encodings/mail.h"

#include <cstring>

#include "encodings/hex_digits.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/memory_blocks.h"
#include "plugin/methods.h"
#include "text/views.h"

bool SubjectNeedsEncoding(std::string_view utf8) {
  for (const char ch : utf8) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b > 0x7F) return true;
  }
  return false;
}

std::string EncodeSubjectWord(std::string_view utf8) {
  std::string out;
  out.reserve(2 * utf8.size() + 20);
  out += "=?utf-8?Q?";
  for (const char ch : utf8) {
    const auto b = static_cast<uint8_t>(ch);
    if (b == ' ') {
      out += '_';
    } else if (b > 0x20 && b < 0x7F && b != '_' && b != '=' && b != '?') {
      out += ch;
    } else {
      // A raw "?" would end the word early and a raw CR or LF would break
      // the header line, so these and every other control byte are escaped.
      const char escape[3] = {'=', kHexDigits[b >> 4], kHexDigits[b & 15]};
      out.append(escape, 3);
    }
  }
  out += "?=";
  return out;
}

REALstring EncodeEmailSubjectQZT(REALstring s) {
  if (!s) return nullptr;
  return WithCatchPolicy<REALstring>(nullptr, [&]() -> REALstring {
    rbText text(s);
    const std::string_view utf8 = text.UTF8();
    if (utf8.empty() && !text.asciiOnly() && !rbData(s).empty()) return nullptr;  // the view failed
    if (!SubjectNeedsEncoding(utf8)) {
      REALLockString(s);  // the result carries its own reference
      return s;
    }
    const std::string word = EncodeSubjectWord(utf8);
    return REALBuildUnicodeString(word.data(), static_cast<int64_t>(word.size()), enc::kASCII);
  });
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
}  // namespace

size_t YDecodeScalar(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  return DecodeRun(in, n, i, n, out);
}

size_t YDecode(const uint8_t* in, size_t n, uint8_t* out) {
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

namespace {
// The decoded bytes of a view and their count; an absent buffer for empty
// input or when memory runs out.
HeapBuffer<> YDecodeView(const rbData& input, size_t& count) {
  count = 0;
  if (input.length() < 1) return {};
  HeapBuffer<> out(input.size());
  if (out.ok()) count = YDecode(input.data(), input.size(), out.data());
  return out;
}
}  // namespace

REALstring yDecodeQZTs(REALstring data) {
  if (!data) return nullptr;
  rbData input(data);
  size_t n;
  HeapBuffer<> out = YDecodeView(input, n);
  if (!out.ok()) return nullptr;
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

REALmemoryBlock yDecodeQZTm(REALmemoryBlock data) {
  if (!data) return nullptr;
  rbData input(data);
  size_t n;
  HeapBuffer<> out = YDecodeView(input, n);
  if (!out.ok() || n == 0) return nullptr;
  return NewMemoryBlockWithBytes(out.data(), static_cast<int64_t>(n));
}
