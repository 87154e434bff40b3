// Printable-string extraction: the run scanner and the GetStringsFromDataQZT
// overloads, which build each kept run straight from the input bytes.
#include "bytes/string_extraction.h"

#include <array>

#include "bytes/utf8_repair.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "plugin/string_arrays.h"
#include "text/views.h"

namespace {
// Single-byte printable units; bytes 0x80 and up are judged as UTF-8.
constexpr std::array<bool, 128> kPrintableAscii = [] {
  std::array<bool, 128> t{};
  t['\t'] = t['\n'] = t['\r'] = true;
  for (unsigned b = 0x20; b <= 0x7E; ++b) t[b] = true;
  return t;
}();
}  // namespace

bool NextTextRun(const uint8_t* in, size_t n, int64_t minLength, size_t* pos, TextRun* run) {
  const size_t atLeast = minLength > 0 ? static_cast<size_t>(minLength) + 1 : 1;
  size_t i = *pos;
  while (i < n) {
    const size_t start = i;
    bool visible = false;
    while (i < n) {
      const uint8_t b = in[i];
      if (b < 0x80) {
        if (!kPrintableAscii[b]) break;
        visible |= b > 0x20;
        ++i;
      } else {
        const size_t length = Utf8SequenceLength(in + i, n - i);
        if (length < 2) break;
        visible = true;
        i += length;
      }
    }
    const size_t length = i - start;
    if (i < n) ++i;  // the breaking byte belongs to no run
    if (visible && length >= atLeast) {
      *pos = i;
      *run = {start, length};
      return true;
    }
  }
  *pos = i;
  return false;
}

namespace {
REALarray GetStringsQZT(const uint8_t* bytes, int64_t length, int64_t minLength) {
  if (length <= 0) return nullptr;
  REALarray array = NewStringArray();
  if (!array || !bytes) return array;
  const size_t n = static_cast<size_t>(length);
  size_t pos = 0;
  TextRun run;
  while (NextTextRun(bytes, n, minLength, &pos, &run)) {
    // A run the host cannot build is skipped.
    if (REALstring element = REALBuildUnicodeString(bytes + run.offset, static_cast<int64_t>(run.length), enc::kUTF8))
      AppendToStringArray(array, element);
  }
  return array;
}
}  // namespace

REALarray GetStringsQZTp(void* data, int64_t size, int64_t minLength) {
  return GetStringsQZT(static_cast<const uint8_t*>(data), size, minLength);
}

REALarray GetStringsQZTm(REALmemoryBlock data, int64_t minLength) {
  rbData input(data);
  return GetStringsQZT(input.data(), input.length(), minLength);
}

REALarray GetStringsQZTs(REALstring data, int64_t minLength) {
  rbData input(data);
  return GetStringsQZT(input.data(), input.length(), minLength);
}
