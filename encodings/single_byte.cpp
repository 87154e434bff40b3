// Single-byte character sets: one generic encoder and decoder over a charset,
// and the four registered methods that pick ISO 8859-1 or Windows-1252.
#include "encodings/single_byte.h"

#include <algorithm>
#include <string_view>

#include "plugin/growable_handle.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

size_t SingleByteEncode(const char16_t* units, size_t n, const SingleByteCharset& set, uint8_t* out) {
  size_t written = 0;
  for (size_t i = 0; i < n; ++i) {
    const int b = set.ByteOf(units[i]);
    if (b >= 0) out[written++] = static_cast<uint8_t>(b);
  }
  return written;
}

void SingleByteDecode(const uint8_t* in, size_t n, const SingleByteCharset& set, uint16_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = set.toUnicode[in[i]];
}

namespace {

REALstring EncodingTo(REALstring s, const SingleByteCharset& set) {
  rbText text(s);
  const std::u16string_view units = text.UTF16();
  if (units.empty()) return nullptr;
  GrowableHandle out(2 * units.size());
  if (!out.present()) return nullptr;
  const size_t n = SingleByteEncode(units.data(), units.size(), set, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

REALstring DecodingTo(REALstring s, const SingleByteCharset& set) {
  rbData input(s);
  if (input.length() < 1) return nullptr;
  GrowableHandle out(input.size() + 1024);
  if (!out.present()) return nullptr;
  // Two bytes per input byte: decode what fits, and grow by 1025 bytes past
  // what is written whenever the buffer is full.
  size_t done = 0;
  while (done < input.size()) {
    const size_t room = (out.size() - 2 * done) / 2;
    if (room == 0) {
      if (!out.Grow(2 * done + 1025)) return nullptr;
      continue;
    }
    const size_t count = std::min(room, input.size() - done);
    SingleByteDecode(input.data() + done, count, set, reinterpret_cast<uint16_t*>(out.data()) + done);
    done += count;
  }
  return REALBuildUnicodeString(out.data(), 2 * input.length(), enc::kUTF16);
}

}  // namespace

REALstring EncodingToISO8859(REALstring s) { return EncodingTo(s, kISO8859Charset); }
REALstring DecodingToISO8859(REALstring s) { return DecodingTo(s, kISO8859Charset); }
REALstring EncodingToCP1252(REALstring s) { return EncodingTo(s, kCP1252Charset); }
REALstring DecodingToCP1252(REALstring s) { return DecodingTo(s, kCP1252Charset); }
