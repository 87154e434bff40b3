// String distances on pairs of 100, 1,000 and 10,000 code points, beside a
// memcpy of the same code points. The edit distance (bit-vector and plain
// forms) reports the bytes of working memory it needs, and what the whole
// matrix would have needed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytes/distances.h"

namespace {

// Two related texts: the second is the first with about one code point in
// eight changed, dropped or swapped with its neighbour, so both distances see
// matches, mismatches and transpositions. Some code points are not ASCII.
std::pair<std::u32string, std::u32string> Pair(size_t n) {
  static const char32_t alphabet[] = {U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U' ', 0xE9, 0x4E2D, 0x1F600};
  std::mt19937 rng(static_cast<unsigned>(n));
  std::u32string a(n, U' ');
  for (auto& c : a) c = alphabet[rng() % std::size(alphabet)];
  std::u32string b;
  for (size_t i = 0; i < n; ++i) {
    switch (rng() % 32) {
      case 0: b += alphabet[rng() % std::size(alphabet)]; break;
      case 1: break;
      case 2: if (i + 1 < n) { b += a[i + 1]; b += a[i]; ++i; } break;
      case 3: b += a[i]; b += alphabet[rng() % std::size(alphabet)]; break;
      default: b += a[i];
    }
  }
  b.resize(n, U'x');
  return {a, b};
}

void SetThroughput(benchmark::State& state, const std::u32string& a, const std::u32string& b) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>((a.size() + b.size()) * sizeof(char32_t)));
}

// As the method runs it: long strings match through the index.
void BM_JaroWinkler(benchmark::State& state) {
  const auto [a, b] = Pair(static_cast<size_t>(state.range(0)));
  const bool indexed = std::max(a.size(), b.size()) >= kJaroWinklerIndexFrom;
  for (auto _ : state) {
    std::vector<uint8_t> matchedA(a.size()), matchedB(b.size());
    std::vector<uint64_t> index(indexed ? JaroWinklerIndexBytes(b.size()) / sizeof(uint64_t) + 1 : 0);
    benchmark::DoNotOptimize(
        JaroWinklerDistance(a, b, matchedA.data(), matchedB.data(), indexed ? index.data() : nullptr));
  }
  SetThroughput(state, a, b);
}

// The plain window search at every length.
void BM_JaroWinklerWindows(benchmark::State& state) {
  const auto [a, b] = Pair(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<uint8_t> matchedA(a.size()), matchedB(b.size());
    benchmark::DoNotOptimize(JaroWinklerDistance(a, b, matchedA.data(), matchedB.data(), nullptr));
  }
  SetThroughput(state, a, b);
}

void BM_EditDistance(benchmark::State& state) {
  const auto [a, b] = Pair(static_cast<size_t>(state.range(0)));
  const size_t bytes = EditDistanceWorkBytes(a.size(), b.size());
  for (auto _ : state) {
    std::vector<uint64_t> work(bytes / sizeof(uint64_t));
    benchmark::DoNotOptimize(NormalisedEditDistance(a.size(), b.size(), EditDistance(a, b, work.data())));
  }
  SetThroughput(state, a, b);
  state.counters["peak_work_bytes"] = static_cast<double>(bytes);
  state.counters["full_matrix_bytes"] = static_cast<double>((a.size() + 1) * (b.size() + 1) * sizeof(int64_t));
}

// The plain recurrence, one cell at a time over three rows.
void BM_EditDistanceRows(benchmark::State& state) {
  const auto [a, b] = Pair(static_cast<size_t>(state.range(0)));
  const size_t cells = EditDistanceRowsCells(a.size(), b.size());
  for (auto _ : state) {
    std::vector<uint64_t> work(cells);
    benchmark::DoNotOptimize(NormalisedEditDistance(a.size(), b.size(), EditDistanceRows(a, b, work.data())));
  }
  SetThroughput(state, a, b);
  state.counters["peak_work_bytes"] = static_cast<double>(cells * sizeof(uint64_t));
}

void BM_Memcpy(benchmark::State& state) {
  const auto [a, b] = Pair(static_cast<size_t>(state.range(0)));
  std::u32string both = a + b, copy(both.size(), U' ');
  for (auto _ : state) {
    std::memcpy(copy.data(), both.data(), both.size() * sizeof(char32_t));
    benchmark::ClobberMemory();
  }
  SetThroughput(state, a, b);
}

}  // namespace

BENCHMARK(BM_JaroWinkler)->Arg(32)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JaroWinklerWindows)->Arg(32)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditDistance)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditDistanceRows)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
