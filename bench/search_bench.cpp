// Searching, counting and printable-string extraction in the instrument's
// rows: the kernels (and their scalar paths) against the C library (strcspn
// for a byte set or range) and the standard library (counting with a
// std::string_view::find loop, the fastest a user has here, beside a memmem
// loop) and, for extraction, which no library does, a plain textbook loop.
// Searches give the 1-based position of the first hit or 0; strcspn's length
// of the span before it says the same.
#include <cstring>
#include <string>

#include "bench/bench_common.h"
#include "bytes/search.h"
#include "bytes/string_extraction.h"

using namespace qzt;

namespace qztbench {
namespace {

// Counts non-overlapping occurrences of needle the way a user would with memmem.
int64_t MemmemCount(const std::string& hay, const char* needle, size_t m) {
  int64_t count = 0;
  const char* p = hay.data();
  const char* end = hay.data() + hay.size();
  while (const void* hit = memmem(p, static_cast<size_t>(end - p), needle, m)) {
    ++count;
    p = static_cast<const char*>(hit) + m;
  }
  return count;
}

// Printable-string extraction as a textbook would write it: a byte at a
// time, multi-byte UTF-8 checked by the table of well-formed sequences;
// returns the bytes of the kept runs (MinLength 0: runs with a visible byte).
uint64_t TextbookExtract(const std::string& in) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t kept = 0, start = 0, i = 0;
  bool visible = false;
  while (i < n) {
    const unsigned c = p[i];
    size_t len = 0;
    if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r') {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xF4) {
      const size_t want = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      const unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
      const unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
      if (i + want <= n && p[i + 1] >= lo && p[i + 1] <= hi) {
        len = want;
        for (size_t k = 2; k < want; ++k)
          if ((p[i + k] & 0xC0) != 0x80) len = 0;
      }
    }
    if (len) {
      visible |= c > 0x20;
      i += len;
      continue;
    }
    if (visible) kept += i - start;
    visible = false;
    start = ++i;
  }
  if (visible) kept += i - start;
  return kept;
}

uint64_t ExtractRuns(const std::string& in, TextRunsRefillFn* path) {
  TextRuns runs(Bytes(in), in.size(), 0, path);
  TextRun run;
  uint64_t kept = 0;
  while (runs.Next(&run)) kept += run.length;
  return kept;
}

// The same with std::string_view::find.
int64_t FindCount(std::string_view hay, std::string_view needle) {
  int64_t count = 0;
  for (size_t pos = hay.find(needle); pos != hay.npos; pos = hay.find(needle, pos + needle.size())) ++count;
  return count;
}

std::span<const uint8_t> Span(const std::string& s) { return {Bytes(s), s.size()}; }
std::span<const uint8_t> Span(const char* s) { return {reinterpret_cast<const uint8_t*>(s), strlen(s)}; }

// Control bytes 01 to 08: none of them occurs in the text inputs, so the
// range searches run to the end.
constexpr ByteRange kControls[] = {{1, 8}};
constexpr char kControlSet[] = "\x01\x02\x03\x04\x05\x06\x07\x08";

// strcspn's answer as a 1-based position, 0 when no byte is found.
int64_t Position(const std::string& in, size_t span) { return span == in.size() ? 0 : static_cast<int64_t>(span) + 1; }

// A needle with a common first byte ("the ") and a rare word ("que").
constexpr const char* kNeedles[][2] = {{"count_common", "the "}, {"count_rare", "que"}};

void Register() {
  SetReference("byteset_search", [](const std::string& in) {
    return View(FindFirstBytePlain(Span(in), Span("{|}"), {}, ByteValue::kUnsigned));
  });
  SetReference("byterange_search", [](const std::string& in) {
    return View(FindFirstBytePlain(Span(in), {}, kControls, ByteValue::kUnsigned));
  });
  AddRows("byteset_search", "kernel", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return FindFirstByte(Span(in), Span("{|}"), {}, ByteValue::kUnsigned); });
  });
  AddRows("byteset_search", "scalar", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state,
                [&] { return kFindFirstBytePaths.Plain().run(Span(in), Span("{|}"), {}, ByteValue::kUnsigned); });
  });
  AddRows("byterange_search", "kernel", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return FindFirstByte(Span(in), {}, kControls, ByteValue::kUnsigned); });
  });
  // None of "{|}" occurs in the text inputs: the search runs to the end.
  AddRows("byteset_search", "strcspn", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return Position(in, strcspn(in.c_str(), "{|}")); });
  });
  AddRows("byterange_search", "strcspn", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return Position(in, strcspn(in.c_str(), kControlSet)); });
  });

  for (const auto& [job, needle] : kNeedles) {
    SetReference(job, [needle](const std::string& in) { return View(CountOccurrencesPlain(Span(in), Span(needle))); });
    AddRows(job, "kernel", {"english"}, [needle](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] { return CountOccurrences(Span(in), Span(needle)); });
    });
    AddRows(job, "scalar", {"english"}, [needle](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] { return kCountOccurrencesPaths.Plain().run(Span(in), Span(needle)); });
    });
    AddRows(job, "string_view_find", {"english"}, [needle](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] { return FindCount(in, needle); });
    });
    AddRows(job, "memmem_loop", {"english"}, [needle](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] { return MemmemCount(in, needle, strlen(needle)); });
    });
  }

  SetReference("extract_strings", [](const std::string& in) { return View(TextbookExtract(in)); });
  AddRows("extract_strings", "kernel", {"english", "mixed", "binary"},
          [](benchmark::State& state, const std::string& in) {
            CheckedLoop(state, [&] { return ExtractRuns(in, kTextRunsPaths.Chosen().run); });
          });
  AddRows("extract_strings", "scalar", {"english", "mixed", "binary"},
          [](benchmark::State& state, const std::string& in) {
            CheckedLoop(state, [&] { return ExtractRuns(in, kTextRunsPaths.Plain().run); });
          });
  AddRows("extract_strings", "textbook_loop", {"english", "mixed", "binary"},
          [](benchmark::State& state, const std::string& in) {
            CheckedLoop(state, [&] { return TextbookExtract(in); });
          });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
