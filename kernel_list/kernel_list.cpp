// The list of kernels with instruction-set paths, each with the call that runs
// one of its paths on bytes: the kernel's arguments made from the input, its
// output (and any count it returns) handed back as bytes.
#include "kernel_list/kernel_list.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "bytes/bitwise.h"
#include "bytes/distances.h"
#include "bytes/search.h"
#include "bytes/string_extraction.h"
#include "chars/utf8_decoding.h"
#include "chars/utf8_repair.h"
#include "encodings/hex.h"
#include "encodings/mail.h"
#include "encodings/quoted_printable.h"
#include "encodings/single_byte.h"
#include "encodings/url.h"
#include "markup/html_encoding.h"
#include "markup/markup_decoding.h"
#include "markup/xml_encoding.h"

namespace qzt {

namespace {

using Bytes = std::vector<uint8_t>;
using In = std::span<const uint8_t>;

// The first n units at p, as their bytes in native order.
template <typename T>
void AppendUnits(Bytes& out, const T* p, size_t n) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  out.insert(out.end(), bytes, bytes + n * sizeof(T));
}
template <typename T>
void AppendValue(Bytes& out, T value) {
  AppendUnits(out, &value, 1);
}

// Code points from bytes: ASCII stays itself, every other byte becomes a
// code point of two, three or four UTF-8 bytes (a Latin-1 letter, a CJK
// ideograph, an emoji), so that text from any input mixes ASCII with every
// width, each a scalar value.
std::u32string CodePoints(In in) {
  std::u32string points(in.size(), U'\0');
  for (size_t i = 0; i < in.size(); ++i) {
    const uint8_t b = in[i];
    points[i] = b < 0x80 ? b : b % 3 == 0 ? char32_t(b) : b % 3 == 1 ? char32_t(0x4E00 + b) : char32_t(0x1F500 + b);
  }
  return points;
}

// The same as UTF-16 units: a four-byte code point makes a surrogate pair.
std::u16string Utf16Units(In in) {
  std::u16string units;
  for (char32_t c : CodePoints(in)) {
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return units;
}

// Well-formed UTF-8 of scalar values, written here so that no kernel makes
// another's input.
Bytes Utf8Of(const std::u32string& points) {
  Bytes out;
  for (char32_t c : points) {
    if (c < 0x80) {
      out.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
      out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A room of n units of T, zero-filled, that is never a null pointer.
template <typename T>
std::vector<T> Room(size_t n) {
  return std::vector<T>(std::max<size_t>(n, 1));
}

template <typename Fn, typename Call>
ListedKernel Listed(const KernelPaths<Fn>& kernel, Call call) {
  ListedKernel listed{kernel.kernel(), {}, 0, {}};
  for (const KernelPath<Fn>& path : kernel.paths()) {
    if (&path == &kernel.Chosen()) listed.chosen = listed.paths.size();
    listed.paths.push_back({path.name, path.needs});
  }
  listed.run = [&kernel, call](size_t path, In in) { return call(kernel.paths()[path].run, in); };
  return listed;
}

// ------------------------------------------------------------------ markup

// Each value of bit 0 of options, into the room that the exact length and
// the encoder's slack give.
template <typename Unit>
Bytes RunMarkupEncode(size_t (*run)(const char32_t*, size_t, int64_t, Unit*), In in,
                      uint64_t (*length)(const char32_t*, size_t, int64_t), size_t slack) {
  const std::u32string text = CodePoints(in);
  Bytes out;
  for (int64_t options : {0, 1}) {
    auto room = Room<Unit>(length(text.data(), text.size(), options) + slack);
    AppendUnits(out, room.data(), run(text.data(), text.size(), options, room.data()));
  }
  return out;
}
Bytes RunHtmlEncode(HtmlEncodeFn* run, In in) { return RunMarkupEncode(run, in, HtmlEncodedLength, kHtmlEncodeSlack); }
Bytes RunXmlEncode(XmlEncodeFn* run, In in) { return RunMarkupEncode(run, in, XmlEncodedLength, kXmlEncodeSlack); }

// The UTF-8 encoders on the UTF-8 of the input's code points.
Bytes RunXmlEncodeUtf8(XmlEncodeUtf8Fn* run, In in) {
  const Bytes utf8 = Utf8Of(CodePoints(in));
  const auto* text = reinterpret_cast<const char*>(utf8.data());
  Bytes out;
  for (int64_t options : {0, 1}) {
    auto room = Room<char>(XmlUtf8EncodedLength(text, utf8.size(), options) + kXmlEncodeUtf8Slack);
    AppendUnits(out, room.data(), run(text, utf8.size(), options, room.data()));
  }
  return out;
}
Bytes RunHtmlEncodeUtf8(HtmlEncodeUtf8Fn* run, In in) {
  const Bytes utf8 = Utf8Of(CodePoints(in));
  const auto* text = reinterpret_cast<const char*>(utf8.data());
  Bytes out;
  for (int64_t options : {0, 1}) {
    auto room = Room<char>(HtmlEncodeUtf8Room(text, utf8.size(), options));
    AppendUnits(out, room.data(), run(text, utf8.size(), options, room.data()));
  }
  return out;
}
Bytes RunMarkupUtf8EncodedLength(uint64_t (*run)(const char*, size_t, int64_t), In in) {
  const Bytes utf8 = Utf8Of(CodePoints(in));
  Bytes out;
  for (int64_t options : {0, 1}) AppendValue(out, run(reinterpret_cast<const char*>(utf8.data()), utf8.size(), options));
  return out;
}

// HTML's and XML's counts alike.
Bytes RunMarkupEncodedLength(uint64_t (*run)(const char32_t*, size_t, int64_t), In in) {
  const std::u32string text = CodePoints(in);
  Bytes out;
  for (int64_t options : {0, 1}) AppendValue(out, run(text.data(), text.size(), options));
  return out;
}

Bytes RunCharacterReferences(DecodeCharacterReferencesFn* run, In in) {
  const std::u32string text = CodePoints(in);
  auto room = Room<char32_t>(text.size());
  Bytes out;
  AppendUnits(out, room.data(), run(text.data(), text.size(), room.data()));
  return out;
}

// --------------------------------------------------------------- encodings

Bytes RunUrlEncode(UrlEncodeFn* run, In in) {
  Bytes out;
  for (int64_t options : {0, 1, 2, 3}) {
    auto room = Room<uint8_t>(UrlEncodedLength(in.data(), in.size(), options) + kUrlEncodeSpare);
    AppendUnits(out, room.data(), run(in.data(), in.size(), options, room.data()));
  }
  return out;
}

Bytes RunUrlDecode(UrlDecodeFn* run, In in) {
  Bytes out;
  for (bool plusAsSpace : {false, true}) {
    auto room = Room<uint8_t>(in.size());
    AppendUnits(out, room.data(), run(in.data(), in.size(), plusAsSpace, room.data()));
  }
  return out;
}

Bytes RunHexEncode(HexFn* run, In in) {
  auto room = Room<uint8_t>(2 * in.size());
  run(in.data(), in.size(), room.data());
  room.resize(2 * in.size());
  return room;
}

Bytes RunHexDecode(HexFn* run, In in) {
  auto room = Room<uint8_t>(in.size() / 2);
  run(in.data(), in.size(), room.data());
  room.resize(in.size() / 2);
  return room;
}

Bytes RunQuotedPrintableEncode(QuotedPrintableEncodeFn* run, In in) {
  Bytes out;
  for (int64_t lineLen : {72, 10, 4, 0}) {
    auto room = Room<uint8_t>(QuotedPrintableEncodeRoom(in.data(), in.size(), lineLen));
    AppendUnits(out, room.data(), run(in.data(), in.size(), lineLen, room.data()));
  }
  return out;
}

Bytes RunQuotedPrintableExtraBytes(QuotedPrintableExtraBytesFn* run, In in) {
  Bytes out;
  AppendValue(out, run(in.data(), in.size()));
  return out;
}

Bytes RunQuotedPrintableDecode(QuotedPrintableDecodeFn* run, In in) {
  auto room = Room<uint8_t>(in.size());
  Bytes out;
  AppendUnits(out, room.data(), run(in.data(), in.size(), room.data()));
  return out;
}

Bytes RunSingleByteEncode(SingleByteEncodeFn* run, In in) {
  const std::u16string units = Utf16Units(in);
  Bytes out;
  for (const SingleByteCharset* set : {&kISO8859Charset, &kCP1252Charset}) {
    auto room = Room<uint8_t>(units.size());
    AppendUnits(out, room.data(), run(units.data(), units.size(), *set, room.data()));
  }
  return out;
}

Bytes RunSingleByteDecode(SingleByteDecodeFn* run, In in) {
  Bytes out;
  for (const SingleByteCharset* set : {&kISO8859Charset, &kCP1252Charset}) {
    auto room = Room<uint16_t>(in.size());
    run(in.data(), in.size(), *set, room.data());
    AppendUnits(out, room.data(), in.size());
  }
  return out;
}

Bytes RunYDecode(YDecodeFn* run, In in) {
  auto room = Room<uint8_t>(in.size());
  Bytes out;
  AppendUnits(out, room.data(), run(in.data(), in.size(), room.data()));
  return out;
}

// -------------------------------------------------------------- UTF-8 text

// The input as it is (seldom UTF-8 for long), and well-formed UTF-8 made
// from it with one byte of the middle broken when there is one.
Bytes RunUtf8ValidPrefix(Utf8ValidPrefixFn* run, In in) {
  Bytes utf8 = Utf8Of(CodePoints(in));
  Bytes out;
  AppendValue(out, run(in.data(), in.size()));
  AppendValue(out, run(utf8.data(), utf8.size()));
  if (!utf8.empty()) utf8[utf8.size() / 2] ^= 0x80;
  AppendValue(out, run(utf8.data(), utf8.size()));
  return out;
}

// Texts to repair: the input as it is (damaged almost everywhere when
// random), and UTF-8 made from it with every 37th byte broken (sequences cut
// and stray continuation bytes), with replacements of no bytes, of three, and
// of more than a vector holds.
std::vector<Bytes> TextsToRepair(In in) {
  Bytes damaged = Utf8Of(CodePoints(in));
  for (size_t i = 0; i < damaged.size(); i += 37) damaged[i] ^= 0x40;
  return {Bytes(in.begin(), in.end()), damaged};
}
const std::string_view kReplacements[] = {"", "\xEF\xBF\xBD", std::string_view(
    "<a replacement longer than one vector of sixty-four bytes, to see it copied whole>")};

Bytes RunUtf8Repair(Utf8RepairFn* run, In in) {
  Bytes out;
  for (const Bytes& text : TextsToRepair(in))
    for (std::string_view replacement : kReplacements) {
      Bytes room(text.size() * replacement.size() + text.size() + 1);
      out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(
                                                            run(text.data(), text.size(), replacement, room.data())));
    }
  return out;
}

Bytes RunUtf8BadByteCount(Utf8BadByteCountFn* run, In in) {
  Bytes out;
  for (const Bytes& text : TextsToRepair(in)) AppendValue(out, run(text.data(), text.size()));
  return out;
}

// Well-formed UTF-8 made from the input, into the room its count of units gives.
template <typename Unit>
Bytes RunUtf8Decode(size_t (*run)(const uint8_t*, size_t, Unit*), In in, size_t (*units)(const uint8_t*, size_t)) {
  const Bytes utf8 = Utf8Of(CodePoints(in));
  auto room = Room<Unit>(units(utf8.data(), utf8.size()));
  Bytes out;
  AppendUnits(out, room.data(), run(utf8.data(), utf8.size(), room.data()));
  return out;
}
Bytes RunUtf8ToUtf32(Utf8ToUtf32Fn* run, In in) { return RunUtf8Decode(run, in, Utf8CodePointCount); }
Bytes RunUtf8ToUtf16(Utf8ToUtf16Fn* run, In in) { return RunUtf8Decode(run, in, Utf8Utf16Length); }

Bytes RunUtf32ToUtf8(Utf32ToUtf8Fn* run, In in) {
  const std::u32string text = CodePoints(in);
  auto room = Room<char>(Utf32Utf8Length(text.data(), text.size()));
  Bytes out;
  AppendUnits(out, room.data(), run(text.data(), text.size(), room.data()));
  return out;
}

// Scalar values, then the same with a surrogate and a value past U+10FFFF
// in them, which UTF-8 cannot hold.
Bytes RunUtf32Utf8Length(Utf32Utf8LengthFn* run, In in) {
  std::u32string text = CodePoints(in);
  Bytes out;
  AppendValue(out, run(text.data(), text.size()));
  if (text.empty()) return out;
  text[text.size() / 2] = 0xD800;
  AppendValue(out, run(text.data(), text.size()));
  text[text.size() / 2] = 0x110000;
  AppendValue(out, run(text.data(), text.size()));
  return out;
}

// ------------------------------------------------------------------- bytes

Bytes RunTextRuns(TextRunsRefillFn* run, In in) {
  Bytes out;
  for (int64_t minLength : {0, 3}) {
    TextRuns runs(in.data(), in.size(), minLength, run);
    TextRun found;
    while (runs.Next(&found)) {
      AppendValue(out, found.offset);
      AppendValue(out, found.length);
    }
    AppendValue(out, SIZE_MAX);  // where the runs of one minimum length end
  }
  return out;
}

Bytes RunFindFirstByte(FindFirstByteFn* run, In in) {
  static constexpr uint8_t kLineBreaks[] = {'\r', '\n'}, kOne[] = {'z'}, kMany[] = {'<', '&', '"', 0xE9, 0x00};
  struct Query {
    std::span<const uint8_t> find;
    std::vector<ByteRange> ranges;
    ByteValue value;
  };
  const Query queries[] = {
      {kLineBreaks, {}, ByteValue::kUnsigned},
      {kOne, {}, ByteValue::kUnsigned},
      {kMany, {{0xF0, 0xFF}}, ByteValue::kUnsigned},
      {{}, {{0x80, 0xBF}, {'0', '9'}}, ByteValue::kUnsigned},
      {kOne, {{-128, -100}}, ByteValue::kSigned},
      {{}, {{-5, 300}}, ByteValue::kSigned},
  };
  Bytes out;
  for (const Query& q : queries) AppendValue(out, run(in, q.find, q.ranges, q.value));
  return out;
}

// Needles that random input holds often, and the input's own middle.
Bytes RunCountOccurrences(CountOccurrencesFn* run, In in) {
  static constexpr std::string_view kNeedles[] = {"a", "aa", "ab", "aba", "&amp;", "\r\n"};
  Bytes out;
  for (std::string_view needle : kNeedles)
    AppendValue(out, run(in, {reinterpret_cast<const uint8_t*>(needle.data()), needle.size()}));
  for (size_t length : {2, 5, 17})
    if (in.size() >= length) AppendValue(out, run(in, in.subspan((in.size() - length) / 2, length)));
  return out;
}

Bytes RunApplyMask(ApplyMaskFn* run, In in) {
  static constexpr uint8_t kMask[] = {0x3C, 0xFF, 0x00, 0xA5, 0x5A, 0x81, 0x7E, 0x18, 0xC3, 0x24, 0x42, 0x99,
                                      0x66, 0x0F, 0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                      0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01, 0x02, 0x03, 0x04};
  Bytes out;
  for (MaskOp op : {MaskOp::kAnd, MaskOp::kOr, MaskOp::kXor, MaskOp::kXorPosition})
    for (size_t k : {1, 3, 16, 33}) {
      auto room = Room<uint8_t>(in.size());
      run(op, in, {kMask, k}, (k * 7) / 5 % k, room.data());
      AppendUnits(out, room.data(), in.size());
    }
  return out;
}

// The two halves of the input as code points from five letters of every
// UTF-8 width, so that matches, swaps and repeats are common.
Bytes RunEditDistance(EditDistanceFn* run, In in) {
  static constexpr char32_t kLetters[] = {U'a', U'b', 0xE9, 0x4E00, 0x1F600};
  auto text = [](In half) {
    std::u32string s(half.size(), U'\0');
    for (size_t i = 0; i < half.size(); ++i) s[i] = kLetters[half[i] % 5];
    return s;
  };
  const std::u32string a = text(in.first(in.size() / 2)), b = text(in.subspan(in.size() / 2));
  std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / sizeof(uint64_t) + 1);
  Bytes out;
  AppendValue(out, run(a, b, work.data()));
  AppendValue(out, run(b, a, work.data()));
  return out;
}

}  // namespace

std::vector<ListedKernel> KernelList() {
  std::vector<ListedKernel> list;
  list.push_back(Listed(kHtmlEncodePaths, RunHtmlEncode));
  list.push_back(Listed(kHtmlEncodedLengthPaths, RunMarkupEncodedLength));
  list.push_back(Listed(kXmlEncodePaths, RunXmlEncode));
  list.push_back(Listed(kXmlEncodedLengthPaths, RunMarkupEncodedLength));
  list.push_back(Listed(kHtmlEncodeUtf8Paths, RunHtmlEncodeUtf8));
  list.push_back(Listed(kHtmlUtf8EncodedLengthPaths, RunMarkupUtf8EncodedLength));
  list.push_back(Listed(kXmlEncodeUtf8Paths, RunXmlEncodeUtf8));
  list.push_back(Listed(kXmlUtf8EncodedLengthPaths, RunMarkupUtf8EncodedLength));
  list.push_back(Listed(kDecodeCharacterReferencesPaths, RunCharacterReferences));
  list.push_back(Listed(kUrlEncodePaths, RunUrlEncode));
  list.push_back(Listed(kUrlDecodePaths, RunUrlDecode));
  list.push_back(Listed(kHexEncodePaths, RunHexEncode));
  list.push_back(Listed(kHexDecodePaths, RunHexDecode));
  list.push_back(Listed(kQuotedPrintableEncodePaths, RunQuotedPrintableEncode));
  list.push_back(Listed(kQuotedPrintableExtraBytesPaths, RunQuotedPrintableExtraBytes));
  list.push_back(Listed(kQuotedPrintableDecodePaths, RunQuotedPrintableDecode));
  list.push_back(Listed(kSingleByteEncodePaths, RunSingleByteEncode));
  list.push_back(Listed(kSingleByteDecodePaths, RunSingleByteDecode));
  list.push_back(Listed(kYDecodePaths, RunYDecode));
  list.push_back(Listed(kUtf8ValidPrefixPaths, RunUtf8ValidPrefix));
  list.push_back(Listed(kUtf8RepairPaths, RunUtf8Repair));
  list.push_back(Listed(kUtf8BadByteCountPaths, RunUtf8BadByteCount));
  list.push_back(Listed(kUtf8ToUtf32Paths, RunUtf8ToUtf32));
  list.push_back(Listed(kUtf8ToUtf16Paths, RunUtf8ToUtf16));
  list.push_back(Listed(kUtf32ToUtf8Paths, RunUtf32ToUtf8));
  list.push_back(Listed(kUtf32Utf8LengthPaths, RunUtf32Utf8Length));
  list.push_back(Listed(kTextRunsPaths, RunTextRuns));
  list.push_back(Listed(kFindFirstBytePaths, RunFindFirstByte));
  list.push_back(Listed(kCountOccurrencesPaths, RunCountOccurrences));
  list.push_back(Listed(kApplyMaskPaths, RunApplyMask));
  list.push_back(Listed(kEditDistancePaths, RunEditDistance));
  return list;
}

}  // namespace qzt
