// The methods over encodings: URL, quoted-printable, hexadecimal, the
// single-byte character sets, the mail helpers, the SQL helpers and the hex
// dump. Each takes the host's values apart, runs its kernel and builds the
// result.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "encodings/hex.h"
#include "encodings/hex_dump.h"
#include "encodings/mail.h"
#include "encodings/quoted_printable.h"
#include "encodings/single_byte.h"
#include "encodings/sql.h"
#include "encodings/url.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/memory_blocks.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace qzt {

using namespace internal;

// The exact length comes from a count pass over the input, cheap next to the
// encoding itself; the output is allocated once at that length (and the
// kernel's spare) only when it fits a host string.
REALstring EncodingToURLQZT(REALstring s, int64_t options) {
  if (!s) return nullptr;
  rbData input(s);
  const uint64_t length = UrlEncodedLength(input.data(), input.size(), options);
  if (length == 0) return nullptr;
  CheckResultSize(length);
  OutputBuffer<> out(static_cast<size_t>(length) + kUrlEncodeSpare);
  const size_t n = UrlEncode(input.data(), input.size(), options, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kASCII);
}

REALstring EncodingToURLQZT(REALstring s) { return EncodingToURLQZT(s, 0); }

REALstring DecodingFromURLQZT(REALstring s, int64_t options) {
  if (!s) return nullptr;
  rbData input(s);
  if (input.length() < 1) return nullptr;
  OutputBuffer<> out(input.size());
  const size_t n = UrlDecode(input.data(), input.size(), options & 1, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

REALstring DecodingFromURLQZT(REALstring s) { return DecodingFromURLQZT(s, 0); }

// The output is allocated once at the room of QuotedPrintableEncodeRoom, a
// count pass over the input; a room past the host's limit raises with that
// size before anything is allocated.
REALstring EncodingToQuotedPrintableQZT(REALstring s, int64_t lineLen) {
  if (!s) return nullptr;
  rbData input(s);
  const size_t room = QuotedPrintableEncodeRoom(input.data(), input.size(), lineLen);
  CheckResultSize(room - kQuotedPrintableEncodeSpare);
  OutputBuffer<> out(room);
  const size_t n = QuotedPrintableEncode(input.data(), input.size(), lineLen, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kASCII);
}

// Decoded bytes may be anything, so they are tagged as raw bytes (an all-ASCII
// result still comes back tagged ASCII). The output is never longer than the
// input.
REALstring DecodingFromQuotedPrintableQZT(REALstring s) {
  if (!s) return nullptr;
  rbData input(s);
  OutputBuffer<> out(input.size());
  const size_t n = QuotedPrintableDecode(input.data(), input.size(), out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

// Two digits per byte: the size is checked against the host's limit before
// the one output buffer is allocated.
REALstring EncodingToHexQZT(REALstring s) {
  if (!s) return nullptr;
  rbData input(s);
  if (input.length() <= 0) return nullptr;
  CheckResultSize(2 * static_cast<uint64_t>(input.size()));
  OutputBuffer<> out(2 * input.size());
  HexEncode(input.data(), input.size(), out.data());
  return REALBuildUnicodeString(out.data(), 2 * input.length(), enc::kASCII);
}

// Reads the ASCII form: a text with a character outside ASCII raises
// TextNotConverted rather than pairing some other form's bytes.
REALstring DecodingFromHexQZT(REALstring s) {
  rbText text(s);
  if (!text.source()) return nullptr;
  const int64_t n = text.LengthASCII();
  if (n < 2) return nullptr;
  OutputBuffer<> out(static_cast<size_t>(n / 2));
  HexDecode(reinterpret_cast<const uint8_t*>(text.GetASCII()), static_cast<size_t>(n), out.data());
  return REALBuildUnicodeString(out.data(), n / 2, enc::kUnknown);
}

namespace {

// Both buffers are sized up front for the most the kernel can write: one
// byte per code unit, two bytes per input byte. The decoded text goes to the
// host as UTF-16, two bytes per input byte, so that size is checked against
// the host's limit before the buffer is allocated.
REALstring EncodingTo(REALstring s, const SingleByteCharset& set) {
  rbText text(s);
  const std::u16string_view units = text.UTF16();
  if (units.empty()) return nullptr;
  OutputBuffer<> out(units.size());
  const size_t n = SingleByteEncode(units.data(), units.size(), set, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

REALstring DecodingTo(REALstring s, const SingleByteCharset& set) {
  rbData input(s);
  if (input.length() < 1) return nullptr;
  CheckResultSize(2 * static_cast<uint64_t>(input.size()));
  OutputBuffer<uint16_t> out(input.size());
  SingleByteDecode(input.data(), input.size(), set, out.data());
  return REALBuildUnicodeString(out.data(), 2 * input.length(), enc::kUTF16);
}

}  // namespace

REALstring EncodingToISO8859QZT(REALstring s) { return EncodingTo(s, kISO8859Charset); }
REALstring DecodingFromISO8859QZT(REALstring s) { return DecodingTo(s, kISO8859Charset); }
REALstring EncodingToCP1252QZT(REALstring s) { return EncodingTo(s, kCP1252Charset); }
REALstring DecodingFromCP1252QZT(REALstring s) { return DecodingTo(s, kCP1252Charset); }

// The word is counted first, checked against the host's limit and written
// into one buffer of exactly its length.
REALstring EncodeEmailSubjectQZT(REALstring s) {
  if (!s) return nullptr;
  rbText text(s);
  const std::string_view utf8 = text.UTF8();
  if (!SubjectNeedsEncoding(utf8)) return ReturnArgument(s);
  const uint64_t length = SubjectWordLength(utf8);
  CheckResultSize(length);
  OutputBuffer<> out(static_cast<size_t>(length));
  EncodeSubjectWord(utf8, out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(length), enc::kASCII);
}

namespace {
// The decoded bytes of a view and their count (0 for empty input). Memory
// that runs out throws.
OutputBuffer<> YDecodeView(const rbData& input, size_t& count) {
  OutputBuffer<> out(input.size());
  count = input.length() < 1 ? 0 : YDecode(input.data(), input.size(), out.data());
  return out;
}
}  // namespace

REALstring _yDecodeStringQZT(REALstring data) {
  if (!data) return nullptr;
  rbData input(data);
  size_t n;
  OutputBuffer<> out = YDecodeView(input, n);
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

REALmemoryBlock _yDecodeMemoryQZT(REALmemoryBlock data) {
  if (!data) return nullptr;
  rbData input(data);
  size_t n;
  OutputBuffer<> out = YDecodeView(input, n);
  if (n == 0) return nullptr;
  return NewMemoryBlockWithBytes(out.data(), static_cast<int64_t>(n));
}

REALstring DecodingFromMySQLQZT(REALstring s) {
  rbData input(s);
  if (input.length() <= 0) return nullptr;
  OutputBuffer<> out(input.size());
  const size_t n = MySqlUnescape(input.data(), input.size(), out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(n), enc::kUnknown);
}

REALstring SQLReplaceBooleanQZT(REALstring sql) {
  rbText text(sql);
  const int64_t n = text.LengthUTF8();
  if (n <= 0) return nullptr;
  OutputBuffer<> out(static_cast<size_t>(n));
  const size_t written = SqlReplaceBoolean(reinterpret_cast<const uint8_t*>(text.GetUTF8()), static_cast<size_t>(n),
                                           out.data());
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(written), enc::kUTF8);
}

// The dump is written into one buffer of exactly its length, so a call holds
// about one copy of its result besides the host's.
REALstring HexstringQZT(REALstring input, int64_t hexlen, int64_t linelen, REALstring linestart, REALstring lineend,
                     REALstring spacer, REALstring filler) {
  if (!input || hexlen == 0 || linelen == 0) return nullptr;
  rbData bytes(input), start(linestart), end(lineend), between(spacer), fill(filler);
  const HexDumpLayout layout{hexlen, linelen, start.bytes(), end.bytes(), between.bytes(), fill.bytes()};
  const int64_t length = HexDumpLength(bytes.size(), layout);
  if (length <= 0) return nullptr;
  CheckResultSize(static_cast<uint64_t>(length));
  OutputBuffer<> out(static_cast<size_t>(length));
  HexDump(bytes.data(), bytes.size(), layout, out.data());
  return REALBuildUnicodeString(out.data(), length, enc::kASCII);
}

}  // namespace qzt
