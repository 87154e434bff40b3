// Byte-string utilities: XOR and XOR2 applied twice give the data back;
// comparisons are antisymmetric and follow byte order; a search result points
// at a matching byte with none earlier; counts match a plain count; UTF-8
// repair gives well-formed UTF-8 that a second pass leaves alone, the same
// from a pointer, a memory block and a string, and its fast kernels match the
// plain ones; every extracted string is well-formed UTF-8 found in the input
// in order; distances are symmetric; the search, counting and extraction
// kernels, the mask and the UTF-8 decoders agree with their plain definitions
// on every path.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bytes/bitwise.h"
#include "bytes/search.h"
#include "bytes/string_extraction.h"
#include "chars/utf8_decoding.h"
#include "chars/utf8_repair.h"
#include "fuzz/fuzz_host.h"

using namespace qzt;

namespace {

using fuzzhost::Call;
using fuzzhost::Check;
using fuzzhost::json;

// A call counts as answered unless the method refused to read the text in the form it needs. Only
// then are the properties of its result left unchecked. Every other fault has already stopped the
// run inside Call.
bool Answered(const json& out) { return !fuzzhost::Refused(out); }

void Bitwise(const std::string& data, const std::string& mask, int64_t offset) {
  if (!mask.empty()) {
    // The kernel on every path against its byte-at-a-time definition, into
    // an output of exactly the data's size.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const std::span<const uint8_t> with(reinterpret_cast<const uint8_t*>(mask.data()), mask.size());
    // The drawn offset can be any int64, including both extremes, so it is reduced once here. The
    // plain loop and every path then start at the same mask position.
    const size_t start = ReduceMaskOffset(offset, mask.size());
    for (MaskOp op : {MaskOp::kAnd, MaskOp::kOr, MaskOp::kXor, MaskOp::kXorPosition}) {
      std::vector<uint8_t> want(data.size());
      ApplyMaskPlain(op, bytes, with, start, want.data());
      for (const auto& path : fuzzhost::RunnablePaths(kApplyMaskPaths)) {
        // Each path gets a fresh zeroed buffer, so bytes one path wrote can never make the next
        // path's comparison pass.
        std::vector<uint8_t> got(data.size());
        path.run(op, bytes, with, start, got.data());
        Check(got == want, std::string("a mask applied on path ") + path.name + " differs from the plain loop",
              {fuzzhost::ToHex(data), fuzzhost::ToHex(mask), offset});
      }
    }
  }
  const json d = fuzzhost::StringArg(data, "unknown"), m = fuzzhost::StringArg(mask, "unknown");
  for (const char* name : {"StringXORQZT", "StringXOR2QZT"}) {
    const json once = Call(name, json::array({d, m, offset}));
    if (!Answered(once)) continue;
    // With either side empty the host must answer nil rather than bytes, so the length and
    // round-trip checks below are skipped.
    if (data.empty() || mask.empty()) {
      Check(once["result"].is_null(), std::string(name) + ": empty data or mask gives the empty string", {d, m});
      continue;
    }
    Check(fuzzhost::ResultBytes(once).size() == data.size(), std::string(name) + " changed the length", {d, m});
    // The first answer is fed back with the same mask and offset. For XOR, byte 0x41 with mask
    // 0x0F gives 0x4E, and 0x4E with 0x0F gives 0x41 again.
    const json twice = Call(name, json::array({fuzzhost::StringArg(fuzzhost::ResultBytes(once), "unknown"), m, offset}));
    Check(fuzzhost::ResultBytes(twice) == data, std::string(name) + " twice is not the identity", {d, m, offset});
  }
  // AND and OR get no property. Call alone still stops the run on a host fault, a leak or an
  // unexpected exception.
  Call("StringANDQZT", json::array({d, m}));
  Call("StringORQZT", json::array({d, m}));
}

// Folds any int to -1, 0 or 1, because std::string::compare only promises a sign: a result of 5
// becomes 1.
int Sign(int v) { return (v > 0) - (v < 0); }

void Comparisons(const std::string& a, const std::string& b) {
  const json x = fuzzhost::StringArg(a, "unknown"), y = fuzzhost::StringArg(b, "unknown");
  const json ab = Call("StrCompBytesQZT", json::array({x, y}));
  // Only non-empty pairs are checked. The get<int64_t> on the reversed answer also requires that
  // answer to be a number.
  if (Answered(ab) && !a.empty() && !b.empty()) {
    const json ba = Call("StrCompBytesQZT", json::array({y, x}));
    Check(ab["result"] == -ba["result"].get<int64_t>(), "byte comparison is not antisymmetric", {x, y});
    // std::string::compare orders bytes as unsigned char, with a prefix first. So 0x80 sorts after
    // 0x7F, and "ab" sorts before "abc".
    Check(ab["result"] == Sign(a.compare(b)), "byte comparison does not follow byte order", {x, y, ab});
  }
  const json chars = Call("StrCompCharactersQZT", json::array({x, y}));
  // Character comparison is only held to antisymmetry, not to any fixed order.
  if (Answered(chars) && !a.empty() && !b.empty()) {
    const json back = Call("StrCompCharactersQZT", json::array({y, x}));
    Check(chars["result"] == -back["result"].get<int64_t>(), "character comparison is not antisymmetric", {x, y});
  }
}

void Searches(const std::string& target, const std::string& find, int64_t lo, int64_t hi) {
  const json t = fuzzhost::StringArg(target, "unknown"), f = fuzzhost::StringArg(find, "unknown");
  const json set = Call("InStrBytesQZT", json::array({t, f}));
  if (Answered(set)) {
    const int64_t p = set["result"];
    const size_t first = find.empty() ? std::string::npos : target.find_first_of(find);
    // Host positions count from 1, with 0 for none. For target "hello" and set "lo", find_first_of
    // gives 2 ('l'), so 3 is expected. An empty set expects 0.
    Check(p == (first == std::string::npos ? 0 : static_cast<int64_t>(first) + 1),
          "InStrBytesQZT is not the first byte of the set", {t, f, p});
  }
  // lo and hi reach one or two past each end of 0..255. When lo > hi no byte matches and 0 is
  // expected.
  const json range = Call("InStrByteRangeQZT", json::array({t, lo, hi}));
  if (Answered(range)) {
    int64_t expected = 0;
    // The !expected test ends the scan at the first byte in range. Bytes are read unsigned, so
    // 0xFF is 255.
    for (size_t i = 0; i < target.size() && !expected; ++i) {
      const int64_t b = static_cast<uint8_t>(target[i]);
      if (b >= lo && b <= hi) expected = static_cast<int64_t>(i) + 1;
    }
    Check(range["result"] == expected, "InStrByteRangeQZT is not the first byte in range", {t, lo, hi, range});
  }
  // Forms with four and eight arguments, including reversed and out-of-range bounds, are only
  // called, with no result property.
  Call("InStrByteRangeQZT", json::array({t, f, lo, hi}));
  Call("InStrByteRangeQZT", json::array({t, f, lo, hi, hi, lo, lo - 1, hi + 1}));
  const json count = Call("CountOccurancesQZT", json::array({t, f}));
  if (Answered(count)) {
    int64_t expected = 0;
    if (!find.empty())
      for (size_t at = target.find(find); at != std::string::npos; at = target.find(find, at + find.size())) ++expected;
    Check(count["result"] == expected, "CountOccurancesQZT is not the plain count", {t, f, count});
  }
}

// The search, counting and extraction kernels on every path this processor
// has against their plain definitions, on exact-size copies of the input (a
// read past its end is caught).
void SearchKernels(const std::string& target, const std::string& find, int64_t lo, int64_t hi, int64_t minLength) {
  const std::vector<uint8_t> t(target.begin(), target.end()), f(find.begin(), find.end());
  // The second range is written high-first, and its upper bound lo + 40 can exceed 255.
  const ByteRange ranges[] = {{lo, hi}, {hi, lo + 40}};
  // Read as signed, byte 0xFF is -1, so the negative bounds drawn for lo can match only in this
  // mode.
  for (ByteValue value : {ByteValue::kUnsigned, ByteValue::kSigned})
    for (size_t k = 0; k <= 2; ++k) {
      // k picks how many ranges take part. With k = 0 the search uses the set alone; with k = 1 it
      // uses only {lo, hi}.
      const std::span<const ByteRange> some(ranges, k);
      const int64_t want = FindFirstBytePlain(t, f, some, value);
      for (const auto& path : fuzzhost::RunnablePaths(kFindFirstBytePaths))
        Check(path.run(t, f, some, value) == want, "a byte search path differs from the plain one",
              {fuzzhost::ToHex(target), fuzzhost::ToHex(find), lo, hi, path.name});
    }
  const int64_t count = CountOccurrencesPlain(t, f);
  for (const auto& path : fuzzhost::RunnablePaths(kCountOccurrencesPaths))
    Check(path.run(t, f) == count, "a counting path differs from the plain one",
          {fuzzhost::ToHex(target), fuzzhost::ToHex(find), path.name});

  std::vector<std::pair<size_t, size_t>> want;
  size_t pos = 0;
  TextRun run;
  while (NextTextRun(t.data(), t.size(), minLength, &pos, &run)) want.emplace_back(run.offset, run.length);
  for (const auto& path : fuzzhost::RunnablePaths(kTextRunsPaths)) {
    std::vector<std::pair<size_t, size_t>> got;
    // The path's kernel drives the run iterator, and the whole sequence of runs must equal the
    // plain one.
    TextRuns runs(t.data(), t.size(), minLength, path.run);
    while (runs.Next(&run)) got.emplace_back(run.offset, run.length);
    Check(got == want, "an extraction path differs from the plain one",
          {fuzzhost::ToHex(target), minLength, path.name});
  }
}

void Utf8(const std::string& bytes, int64_t minLength) {
  // A one-character UTF-8 replacement, passed to every repair call.
  const json placeholder = fuzzhost::StringArg("?", "utf8");
  const json s = fuzzhost::StringArg(bytes, "unknown");
  const json repaired = Call("CheckUTF8QZT", json::array({s, placeholder}));
  if (Answered(repaired)) {
    const std::string out = fuzzhost::ResultBytes(repaired);
    Check(fuzzhost::IsWellFormedUtf8(out), "UTF-8 repair gave ill-formed UTF-8", {s, repaired});
    // The repaired text is passed tagged as UTF-8 and must come back byte for byte.
    const json again = Call("CheckUTF8QZT", json::array({fuzzhost::StringArg(out, "utf8"), placeholder}));
    Check(fuzzhost::ResultBytes(again) == out, "a second repair changed the text", {s, repaired, again});
    const json mb = {{"mb", fuzzhost::ToHex(bytes)}}, ptr = {{"ptr", fuzzhost::ToHex(bytes)}};
    Check(Call("CheckUTF8QZT", json::array({mb, placeholder}))["result"] == repaired["result"],
          "repair of a memory block differs from a string", s);
    // The pointer form takes the length as its own argument, ahead of the replacement.
    Check(Call("CheckUTF8QZT", json::array({ptr, static_cast<int64_t>(bytes.size()), placeholder}))["result"] ==
              repaired["result"],
          "repair from a pointer differs from a string", s);
  }
  const json runs = Call("GetStringsFromDataQZT", json::array({s, minLength}));
  if (Answered(runs) && runs["result"].is_array()) {
    size_t at = 0;
    for (const auto& element : runs["result"]) {
      // Each array element is wrapped as a result so that ResultBytes can read its bytes.
      const json one = {{"result", element}};
      const std::string run = fuzzhost::ResultBytes(one);
      Check(fuzzhost::IsWellFormedUtf8(run), "an extracted string is ill-formed UTF-8", {s, runs});
      // A run is kept when it is longer than MinLength (a negative one counts 0).
      Check(static_cast<int64_t>(run.size()) > std::max<int64_t>(minLength, 0), "an extracted string is too short",
            {s, minLength, runs});
      const size_t found = bytes.find(run, at);
      Check(found != std::string::npos, "an extracted string is not in the input in order", {s, runs});
      // Searching resumes after the previous run, so runs must appear in order and not overlap.
      // For input "abcXabc" with runs "abc" and "abc", the first is found at 0, at becomes 3, and
      // the second is found at 4.
      at = found + run.size();
    }
  }
}

// The UTF-8 kernels alone: the scan and the decoders on every path this
// processor has give the plain loops' answers, and the repair is the
// one-sequence-at-a-time one.
void Utf8Kernels(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  const size_t want = Utf8ValidPrefixScalar(p, n);
  for (const auto& path : fuzzhost::RunnablePaths(kUtf8ValidPrefixPaths))
    Check(path.run(p, n) == want, "a fast UTF-8 scan differs from the plain one", {fuzzhost::ToHex(bytes), path.name});
  std::string plain;
  for (size_t i = 0; i < n;) {
    // The length of a valid sequence at i, or 0. An ill-formed byte becomes "?" and the walk steps
    // one byte, so "A\xFFB" gives "A?B".
    const size_t length = Utf8SequenceLength(p + i, n - i);
    plain.append(length ? bytes.substr(i, length) : "?");
    i += length ? length : 1;
  }
  // The decoders read the valid prefix, as the text views hand it to them.
  const size_t valid = want;
  // The plain buffers are copies of the same-sized zeroed buffers, sized by the counts of the
  // valid prefix.
  std::u32string utf32(Utf8CodePointCount(p, valid), U'\0'), plain32 = utf32;
  std::u16string utf16(Utf8Utf16Length(p, valid), u'\0'), plain16 = utf16;
  kUtf8ToUtf32Paths.Plain().run(p, valid, plain32.data());
  kUtf8ToUtf16Paths.Plain().run(p, valid, plain16.data());
  for (const auto& path : fuzzhost::RunnablePaths(kUtf8ToUtf32Paths))
    Check(path.run(p, valid, utf32.data()) == utf32.size() && utf32 == plain32,
          std::string("UTF-8 decoded to UTF-32 on ") + path.name + " differs from the plain loop", fuzzhost::ToHex(bytes));
  for (const auto& path : fuzzhost::RunnablePaths(kUtf8ToUtf16Paths))
    Check(path.run(p, valid, utf16.data()) == utf16.size() && utf16 == plain16,
          std::string("UTF-8 decoded to UTF-16 on ") + path.name + " differs from the plain loop", fuzzhost::ToHex(bytes));
  for (const auto& path : fuzzhost::RunnablePaths(kUtf8BadByteCountPaths))
    Check(Utf8RepairedSize(n, path.run(p, n), 1) == plain.size(),
          std::string("the UTF-8 bad-byte count on ") + path.name + " differs from the plain repair",
          fuzzhost::ToHex(bytes));
  for (const auto& path : fuzzhost::RunnablePaths(kUtf8RepairPaths)) {
    std::string repaired(plain.size(), '\0');
    // The buffer has exactly the plain repair's length and is cut to the length the path reports.
    repaired.resize(path.run(p, n, "?", reinterpret_cast<uint8_t*>(repaired.data())));
    Check(repaired == plain, std::string("the UTF-8 repair on ") + path.name + " differs from the plain repair",
          fuzzhost::ToHex(bytes));
  }
}

void Distances(const std::string& a, const std::string& b) {
  // Both texts come from DrawUtf8 and are well-formed, so they are tagged as UTF-8.
  const json x = fuzzhost::StringArg(a, "utf8"), y = fuzzhost::StringArg(b, "utf8");
  for (const char* name : {"JaroWinklerDistanceQZT", "LevenshteinDistanceQZT"}) {
    const json ab = Call(name, json::array({x, y}));
    if (!Answered(ab)) continue;
    const json ba = Call(name, json::array({y, x}));
    Check(ab["result"] == ba["result"], std::string(name) + " is not symmetric", {x, y, ab, ba});
    // is_number is tested first so that get<double> is never reached on a non-number.
    Check(ab["result"].is_number() && ab["result"].get<double>() >= 0, std::string(name) + " is not a distance",
          {x, y, ab});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // DrawInteger sometimes yields int64 extremes and other edge values, which exercises
  // ReduceMaskOffset.
  const int64_t offset = fuzzhost::DrawInteger(in);
  const int64_t lo = in.ConsumeIntegralInRange<int64_t>(-2, 257);
  const int64_t hi = in.ConsumeIntegralInRange<int64_t>(-2, 257);
  // From -2, so negative minimum lengths are reached.
  const int64_t minLength = in.ConsumeIntegralInRange<int64_t>(-2, 12);
  const std::string a = in.ConsumeRandomLengthString(512);
  // b serves as the mask, as the other side of comparisons and as the search set.
  const std::string b = in.ConsumeRandomLengthString(64);
  const std::string text = fuzzhost::DrawUtf8(in, 48);
  Bitwise(a, b, offset);
  Comparisons(a, b);
  Searches(a, b, lo, hi);
  SearchKernels(a, b, lo, hi, minLength);
  Utf8(a, minLength);
  Utf8Kernels(a);
  // The second UTF-8 text is drawn last, from whatever input is left. The order of draws fixes
  // which input bytes feed which argument.
  Distances(text, fuzzhost::DrawUtf8(in, 48));
  return 0;
}
