// Searching and counting in the instrument's rows: the kernels against the C
// library (strcspn for a byte set, memchr for one byte, a memmem loop for
// counting).
#include <cstring>
#include <string>

#include "bench/bench_common.h"
#include "bytes/search.h"

namespace qztbench {
namespace {

// Counts non-overlapping occurrences of needle the way a user would with memmem.
size_t MemmemCount(const std::string& hay, const char* needle, size_t m) {
  size_t count = 0;
  const char* p = hay.data();
  const char* end = hay.data() + hay.size();
  while (const void* hit = memmem(p, static_cast<size_t>(end - p), needle, m)) {
    ++count;
    p = static_cast<const char*>(hit) + m;
  }
  return count;
}

std::span<const uint8_t> Span(const std::string& s) { return {Bytes(s), s.size()}; }
std::span<const uint8_t> Span(const char* s) { return {reinterpret_cast<const uint8_t*>(s), strlen(s)}; }

void Register() {
  AddRows("byteset_search", "kernel", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(FindFirstByte(Span(in), Span("{|}"), {}, ByteValue::kUnsigned));
  });
  AddRows("count_common", "kernel", {"english"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(CountOccurrences(Span(in), Span("the ")));
  });
  AddRows("count_rare", "kernel", {"english"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(CountOccurrences(Span(in), Span("qu")));
  });
  // None of "{|}" occurs in the text inputs: the search runs to the end.
  AddRows("byteset_search", "strcspn", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(strcspn(in.c_str(), "{|}"));
  });
  AddRows("byte_search", "memchr", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(memchr(in.data(), '{', in.size()));
  });
  // A needle with a common first byte ("the ") and one with a rare one ("qu").
  AddRows("count_common", "memmem_loop", {"english"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(MemmemCount(in, "the ", 4));
  });
  AddRows("count_rare", "memmem_loop", {"english"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(MemmemCount(in, "qu", 2));
  });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
