// The methods over bytes: UTF-8 repair, string extraction, search, comparison,
// bitwise operations, building strings, number formatting and distances. Each
// takes the host's values apart, runs its kernel and builds the result.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <stdexcept>

#include "bytes/bitwise.h"
#include "bytes/building.h"
#include "bytes/compare.h"
#include "bytes/distances.h"
#include "bytes/number_format.h"
#include "bytes/search.h"
#include "bytes/string_extraction.h"
#include "chars/utf8_repair.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "plugin/string_arrays.h"
#include "text/byte_sources.h"
#include "text/views.h"

namespace qzt {

using namespace internal;

namespace {
// The placeholder's UTF-8 form up to its first NUL byte; nil gives "".
std::string_view ReplacementText(rbText& placeholder) {
  const char* text = placeholder.GetUTF8();
  const size_t n = static_cast<size_t>(placeholder.LengthUTF8());
  return {text, ::strnlen(text, n)};
}

// The worker behind all three overloads. Valid input is built straight from
// the caller's bytes, so the common case makes no copy of its own. Otherwise
// the repair writes into a buffer with room for its result: the worst case
// (each remaining byte kept or replaced, whichever is longer) while that fits
// in a scratch block, which spares a second pass over the text; past that, a
// counting pass gives the exact size, checked against the host's limit before
// anything is allocated.
REALstring RepairedUtf8(const uint8_t* bytes, int64_t length, REALstring placeholder) {
  if (!bytes || length <= 0) return nullptr;
  const size_t n = static_cast<size_t>(length);
  const size_t valid = Utf8ValidPrefix(bytes, n);
  if (valid == n) return REALBuildUnicodeString(bytes, length, enc::kUTF8);
  rbText text(placeholder);
  const std::string_view replacement = ReplacementText(text);
  const size_t rest = n - valid;
  // A byte of the rest writes itself or the replacement: the larger of the two.
  uint64_t room = Utf8RepairedSize(n, rest, std::max<size_t>(replacement.size(), 1));
  if (room > kScratchCap) {
    room = Utf8RepairedSize(n, Utf8BadByteCount(bytes + valid, rest), replacement.size());
    CheckResultSize(room);
  }
  OutputBuffer<> out(static_cast<size_t>(room));
  std::memcpy(out.data(), bytes, valid);
  const size_t written = valid + Utf8Repair(bytes + valid, rest, replacement, out.data() + valid);
  CheckResultSize(written);
  if (written == 0) return nullptr;
  return REALBuildUnicodeString(out.data(), static_cast<int64_t>(written), enc::kUTF8);
}
}  // namespace

QZT_OVER_BYTE_SOURCES(REALstring, CheckUTF8QZT, RepairedUtf8, REALstring)

namespace {
REALarray StringsFromBytes(const uint8_t* bytes, int64_t length, int64_t minLength) {
  if (length <= 0) return nullptr;
  REALarray array = NewStringArray();
  if (!array || !bytes) return array;
  const size_t n = static_cast<size_t>(length);
  TextRuns runs(bytes, n, minLength);
  TextRun run;
  try {
    // A run the host cannot build fails the call: an array short of a string
    // would pass for the whole answer.
    while (runs.Next(&run))
      AppendToStringArray(array,
                          REALBuildUnicodeString(bytes + run.offset, static_cast<int64_t>(run.length), enc::kUTF8));
  } catch (...) {
    REALUnlockObject(AsObject(array));
    throw;
  }
  return array;
}
}  // namespace

QZT_OVER_BYTE_SOURCES(REALarray, GetStringsFromDataQZT, StringsFromBytes, int64_t)

// The methods: each string is read as its raw bytes, whatever its encoding.
namespace {
std::span<const uint8_t> Bytes(const rbData& v) { return {v.data(), v.size()}; }

int64_t SearchRanges(REALstring target, REALstring find, std::initializer_list<ByteRange> ranges,
                     ByteValue value) {
  rbData t(target);
  if (t.empty()) return 0;
  rbData f(find);
  return FindFirstByte(Bytes(t), Bytes(f), {ranges.begin(), ranges.size()}, value);
}
}  // namespace

int64_t InStrBytesQZT(REALstring target, REALstring find) {
  return SearchRanges(target, find, {}, ByteValue::kUnsigned);
}

int64_t InStrByteRangeQZT(REALstring target, int64_t start, int64_t end) {
  return SearchRanges(target, nullptr, {{start, end}}, ByteValue::kUnsigned);
}

int64_t InStrByteRangeQZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2) {
  return SearchRanges(target, nullptr, {{start, end}, {start2, end2}}, ByteValue::kUnsigned);
}

int64_t InStrByteRangeQZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2,
                           int64_t start3, int64_t end3) {
  return SearchRanges(target, nullptr, {{start, end}, {start2, end2}, {start3, end3}}, ByteValue::kUnsigned);
}

int64_t InStrByteRangeQZT(REALstring target, REALstring find, int64_t start, int64_t end) {
  return SearchRanges(target, find, {{start, end}}, ByteValue::kSigned);
}

int64_t InStrByteRangeQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2) {
  return SearchRanges(target, find, {{start, end}, {start2, end2}}, ByteValue::kSigned);
}

int64_t InStrByteRangeQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2, int64_t start3, int64_t end3) {
  return SearchRanges(target, find, {{start, end}, {start2, end2}, {start3, end3}}, ByteValue::kSigned);
}

int64_t CountOccurancesQZT(REALstring s, REALstring find) {
  rbData text(s), pattern(find);
  return CountOccurrences(Bytes(text), Bytes(pattern));
}

// An empty string (nil or not) sorts before every non-empty one and equals
// every other empty one, on every path, so that the result is a total order.
int64_t StrCompBytesQZT(REALstring a, REALstring b) {
  rbData x(a), y(b);
  return CompareBytes(x.bytes(), y.bytes());
}

// Strings of one encoding compare in place; strings of different encodings
// compare as UTF-8, which orders them by code point. A nil string has no
// encoding to ask for, and is empty in any form, so it takes the byte path.
// A text form that cannot be made throws rather than order a string as empty.
int64_t StrCompCharactersQZT(REALstring a, REALstring b) {
  if (a && b && REALGetStringEncoding(a) != REALGetStringEncoding(b)) {
    rbText x(a), y(b);
    const std::string_view textA = x.UTF8(), textB = y.UTF8();
    return CompareBytes(textA, textB);
  }
  return StrCompBytesQZT(a, b);
}

namespace {
// Empty data or an empty mask gives the empty string, as does a failed
// allocation; the result is raw bytes (tagged ASCII when every byte is).
REALstring MaskMethod(MaskOp op, REALstring data, REALstring mask, int64_t maskOffset) {
  if (!data || !mask) return nullptr;
  rbData d(data), m(mask);
  if (d.empty() || m.empty()) return nullptr;
  OutputBuffer<> out(d.size());
  ApplyMask(op, {d.data(), d.size()}, {m.data(), m.size()}, ReduceMaskOffset(maskOffset, m.size()), out.data());
  return REALBuildUnicodeString(out.data(), d.length(), enc::kUnknown);
}
}  // namespace

REALstring StringANDQZT(REALstring a, REALstring b) { return MaskMethod(MaskOp::kAnd, a, b, 0); }
REALstring StringORQZT(REALstring a, REALstring b) { return MaskMethod(MaskOp::kOr, a, b, 0); }
REALstring StringXORQZT(REALstring data, REALstring xorMask, int64_t maskOffset) {
  return MaskMethod(MaskOp::kXor, data, xorMask, maskOffset);
}
REALstring StringXOR2QZT(REALstring data, REALstring xorMask, int64_t maskOffset) {
  return MaskMethod(MaskOp::kXorPosition, data, xorMask, maskOffset);
}

// The methods. Every result's size is known from the arguments before
// anything is allocated: one that a host string cannot hold (more than
// 0x7FFFFFFF bytes) raises "OutOfMemoryException" with its size, and nothing
// of that size is ever allocated.
namespace {
REALstring ConcatenateSlots(const std::array<REALstring, 6>& slots) {
  const rbData parts[6] = {rbData(slots[0]), rbData(slots[1]), rbData(slots[2]),
                           rbData(slots[3]), rbData(slots[4]), rbData(slots[5])};
  int64_t total = 0;  // six host strings of at most 0x7FFFFFFF bytes each: no overflow
  for (const rbData& part : parts) total += part.length();
  CheckResultSize(static_cast<uint64_t>(total));
  if (total < 1) return nullptr;
  OutputBuffer<> out(static_cast<size_t>(total));
  std::span<const uint8_t> bytes[6];
  for (int i = 0; i < 6; ++i) bytes[i] = {parts[i].data(), parts[i].size()};
  JoinBytes(bytes, out.data());
  return REALBuildUnicodeString(out.data(), total, enc::kUnknown);
}
}  // namespace

REALstring CreateStringQZT(int64_t length, REALstring content) {
  if (length < 1) return nullptr;
  CheckResultSize(static_cast<uint64_t>(length));
  rbData pattern(content);
  OutputBuffer<> out(static_cast<size_t>(length));
  FillRepeated({pattern.data(), pattern.size()}, out.data(), out.size());
  // A nil pattern has no encoding of its own: its zero bytes come back as ASCII.
  const uint32_t encoding = content ? REALGetStringEncoding(content) : enc::kMacRoman;
  return REALBuildUnicodeString(out.data(), length, encoding);
}

// Bytes from the system's cryptographic generator; the printable form is
// uniform over 0x20 to 0x7F. A generator that fails raises, never hands back
// bytes that are not random.
REALstring RandomBytesStringQZT(int64_t length, bool ascii) {
  if (length < 1) return nullptr;
  CheckResultSize(static_cast<uint64_t>(length));
  OutputBuffer<> out(static_cast<size_t>(length));
  if (!FillRandom(out.data(), out.size(), ascii))
    throw std::runtime_error("The system's random generator gave no bytes.");
  return REALBuildUnicodeString(out.data(), length, ascii ? enc::kASCII : enc::kUnknown);
}

REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e,
                                   REALstring f) {
  return ConcatenateSlots({a, b, c, d, e, f});
}
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e) {
  return ConcatenateSlots({a, b, c, d, e, nullptr});
}
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c, REALstring d) {
  return ConcatenateSlots({a, b, c, d, nullptr, nullptr});
}
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c) {
  return ConcatenateSlots({a, b, c, nullptr, nullptr, nullptr});
}
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b) {
  return ConcatenateSlots({a, b, nullptr, nullptr, nullptr, nullptr});
}

REALstring ReplaceNonPrintableCharactersQZT(REALstring s, int64_t replaceValue) {
  rbData in(s);
  if (in.empty()) return nullptr;
  OutputBuffer<> out(in.size());
  ReplaceNonPrintable({in.data(), in.size()}, static_cast<uint8_t>(replaceValue & 0xFF), out.data());
  return REALBuildUnicodeString(out.data(), in.length(), enc::kASCII);
}

// A nil string is ASCII in every mode; a non-nil string without bytes is not.
bool IsASCIIStringQZT(REALstring s, int64_t mode) {
  if (!s) return true;
  rbData in(s);
  if (in.empty()) return false;
  return AllBytesPass({in.data(), in.size()}, mode);
}

bool IsASCIIStringQZT(REALstring s) { return IsASCIIStringQZT(s, 0); }

REALstring StrQZT(double d) {
  char text[kNumberTextCapacity];
  const size_t n = FormatPlain(d, text);
  return REALBuildUnicodeString(text, static_cast<int64_t>(n), enc::kASCII);
}

REALstring ScientificStrQZT(double d, int64_t digits) {
  char text[kNumberTextCapacity];
  const size_t n = FormatScientific(d, digits, text);
  return REALBuildUnicodeString(text, static_cast<int64_t>(n), enc::kASCII);
}

namespace {

// Both strings as code points; a form that cannot be made throws (the views
// never hand a lost form over as an empty string).
class CodePointPair {
 public:
  CodePointPair(REALstring a, REALstring b) : textA_(a), textB_(b), a(textA_.UTF32()), b(textB_.UTF32()) {}

 private:
  rbText textA_, textB_;  // before a and b, which are read from them

 public:
  const std::u32string_view a, b;
};

// A zero-filled buffer of count units. One that cannot be allocated throws
// SizedOutOfMemory with its size, raised as "Failed to allocate N bytes of
// memory." like any sized allocation failure.
template <typename T>
HeapBuffer<T> Allocate(size_t count) {
  HeapBuffer<T> buffer(count);
  if (buffer.ok()) return buffer;
  const size_t limit = static_cast<size_t>(std::numeric_limits<int64_t>::max());
  throw SizedOutOfMemory(static_cast<int64_t>(count <= limit / sizeof(T) ? count * sizeof(T) : limit));
}

}  // namespace

// Both read their strings as code points: a string that cannot be had in
// UTF-32 raises "RuntimeException" with "The text could not be converted to
// UTF-32.", and a working buffer that cannot be allocated raises
// "OutOfMemoryException" with its size.
double JaroWinklerDistanceQZT(REALstring a, REALstring b) {
  CodePointPair text(a, b);
  HeapBuffer<> matchedA, matchedB;
  HeapBuffer<uint64_t> index;
  if (!text.a.empty() && !text.b.empty()) {
    matchedA = Allocate<uint8_t>(text.a.size());
    matchedB = Allocate<uint8_t>(text.b.size());
    const size_t bytes = JaroWinklerIndexBytes(text.b.size());
    if (std::max(text.a.size(), text.b.size()) >= kJaroWinklerIndexFrom && bytes > 0)
      index = Allocate<uint64_t>((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  }
  return JaroWinklerDistance(text.a, text.b, matchedA.data(), matchedB.data(), index.data());
}

// An empty string is as far from another as that one is long: nothing to
// compare, so no working memory.
double LevenshteinDistanceQZT(REALstring a, REALstring b) {
  CodePointPair text(a, b);
  if (text.a.empty() || text.b.empty())
    return NormalisedEditDistance(text.a.size(), text.b.size(), std::max(text.a.size(), text.b.size()));
  HeapBuffer<uint64_t> work =
      Allocate<uint64_t>(EditDistanceWorkBytes(text.a.size(), text.b.size()) / sizeof(uint64_t));
  return NormalisedEditDistance(text.a.size(), text.b.size(), EditDistance(text.a, text.b, work.data()));
}

}  // namespace qzt
