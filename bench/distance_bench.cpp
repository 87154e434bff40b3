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

using namespace qzt;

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

// As the method runs it: zero-filled match flags, and the index from
// kJaroWinklerIndexFrom code points on, allocated per call.
double JaroWinklerAsTheMethod(const std::u32string& a, const std::u32string& b) {
  const bool indexed = std::max(a.size(), b.size()) >= kJaroWinklerIndexFrom;
  std::vector<uint8_t> matchedA(a.size()), matchedB(b.size());
  std::vector<uint64_t> index(indexed ? JaroWinklerIndexBytes(b.size()) / sizeof(uint64_t) + 1 : 0);
  return JaroWinklerDistance(a, b, matchedA.data(), matchedB.data(), indexed ? index.data() : nullptr);
}

void BM_JaroWinkler(benchmark::State& state) {
  const auto [a, b] = Pair(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(JaroWinklerAsTheMethod(a, b));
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

// The edit distance against edlib's Levenshtein distance, and Jaro-Winkler
// against the textbook loop, on English pairs, similar (one edit in ten) and
// unrelated, in the instrument's naming (job/impl/pair/length, the time of
// one pair). Every row allocates its working memory per call, as the methods
// and edlib do, and its first answer is compared with the plain definition
// before timing: the optimal-string-alignment distance for ours, the
// Levenshtein distance for edlib (a transposed pair counts one edit in the
// first, two in the second), Jaro-Winkler to 12 decimals.
#ifdef QZT_HAVE_EDLIB
#include <edlib.h>
#endif
#include <map>
#include <tuple>

#include "bench/bench_common.h"

namespace qztbench {
namespace {

std::pair<std::string, std::string> TextPair(size_t length, bool similar) {
  const std::string a = Input("english", length);
  if (!similar) return {a, Input("markup", length)};
  std::string b;
  uint64_t r = 0x2545F4914F6CDD1Dull;
  for (char c : a) {
    r ^= r << 13, r ^= r >> 7, r ^= r << 17;
    switch (r % 30) {
      case 0: b += static_cast<char>('a' + r / 30 % 26); break;
      case 1: break;
      case 2: b += {c, c}; break;
      default: b += c;
    }
  }
  b.resize(length, ' ');
  return {a, b};
}

// The plain recurrence over two rows; with `transpositions`, the optimal
// string alignment (three rows), else Levenshtein.
uint64_t PlainDistance(const std::string& a, const std::string& b, bool transpositions) {
  const size_t n = b.size();
  std::vector<uint32_t> before(n + 1), previous(n + 1), current(n + 1);
  for (size_t j = 0; j <= n; ++j) previous[j] = static_cast<uint32_t>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<uint32_t>(i);
    for (size_t j = 1; j <= n; ++j) {
      uint32_t d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
      if (transpositions && i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d = std::min(d, before[j - 2] + 1);
      current[j] = d;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[n];
}

// The textbook Jaro-Winkler walk, the peer where no installed library has
// one: every code point of a scans its window of b for the first free match;
// the match flags are byte arrays.
double TextbookJaroWinkler(const std::u32string& a, const std::u32string& b) {
  const int na = int(a.size()), nb = int(b.size());
  if (na == 0 || nb == 0) return na == nb ? 0.0 : 1.0;
  const int window = std::max(std::max(na, nb) / 2 - 1, 0);
  std::vector<uint8_t> inA(na), inB(nb);
  int m = 0;
  for (int i = 0; i < na; ++i)
    for (int j = std::max(i - window, 0); j < std::min(i + window + 1, nb); ++j)
      if (!inB[j] && a[i] == b[j]) {
        inA[i] = inB[j] = 1;
        ++m;
        break;
      }
  if (m == 0) return 1.0;
  int t = 0;
  for (int i = 0, j = 0; i < na; ++i)
    if (inA[i]) {
      while (!inB[j]) ++j;
      t += a[i] != b[j++];
    }
  const double jaro = ((m - t / 2) / double(m) + (double(m) / nb + double(m) / na)) / 3.0;
  if (!(jaro > 0.7) || a[0] != b[0]) return 1.0 - jaro;
  int prefix = 0;
  while (prefix < std::min({na, nb, 4}) && a[prefix] == b[prefix]) ++prefix;
  return 1.0 - (jaro + (1.0 - jaro) * (prefix * 0.1));
}

using Definition = std::string (*)(const std::string& a, const std::string& b);
std::string Osa(const std::string& a, const std::string& b) { return View(PlainDistance(a, b, true)); }
[[maybe_unused]] std::string Levenshtein(const std::string& a, const std::string& b) { return View(PlainDistance(a, b, false)); }
std::string JaroWinkler(const std::string& a, const std::string& b) {
  return View(TextbookJaroWinkler({a.begin(), a.end()}, {b.begin(), b.end()}));
}

using PairBody = std::function<void(benchmark::State&, const std::string&, const std::string&)>;

// Rows of one implementation on both pairs at each length; `definition` gives
// the answer its first call must match (computed once per pair).
void AddPairRows(const std::string& job, const std::string& impl, std::initializer_list<size_t> lengths,
                 Definition definition, PairBody body) {
  for (bool similar : {true, false})
    for (size_t length : lengths) {
      const std::string name =
          job + "/" + impl + "/" + (similar ? "similar" : "unrelated") + "/" + std::to_string(length);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        static std::map<std::tuple<Definition, bool, size_t>, std::string> answers;
        const auto [a, b] = TextPair(length, similar);
        auto [it, fresh] = answers.try_emplace({definition, similar, length});
        if (fresh) it->second = definition(a, b);
        BeginRow(it->second);
        body(state, a, b);
        EndRow(state);
      })->Unit(benchmark::kMicrosecond);
    }
}

// 16 and 64 code points: a word or a name, the pairs host code mostly passes.
constexpr auto kEditLengths = {size_t{16}, size_t{64}, size_t{1000}, size_t{4000}, size_t{10000}, size_t{16000}, size_t{64000}};
constexpr auto kJaroLengths = {size_t{16}, size_t{64}, size_t{100}, size_t{1000}, size_t{10000}};

uint64_t EditDistanceAsTheMethod(bool plain, const std::u32string& a, const std::u32string& b) {
  std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / 8 + 1);
  return plain ? kEditDistancePaths.Plain().run(a, b, work.data()) : EditDistance(a, b, work.data());
}

void Register() {
  for (bool plain : {false, true}) {
    // Scalar: one column at a time, as on a processor without AVX-512.
    AddPairRows("edit_distance", plain ? "scalar" : "kernel", kEditLengths, Osa,
                [plain](benchmark::State& state, const std::string& a, const std::string& b) {
                  const std::u32string ua(a.begin(), a.end()), ub(b.begin(), b.end());  // ASCII text
                  CheckedLoop(state, [&] { return EditDistanceAsTheMethod(plain, ua, ub); });
                });
  }
#ifdef QZT_HAVE_EDLIB
  AddPairRows("edit_distance", "edlib", kEditLengths, Levenshtein,
              [](benchmark::State& state, const std::string& a, const std::string& b) {
                CheckedLoop(state, [&] {
                  EdlibAlignResult result = edlibAlign(a.data(), static_cast<int>(a.size()), b.data(),
                                                       static_cast<int>(b.size()), edlibDefaultAlignConfig());
                  const auto distance = static_cast<int64_t>(result.editDistance);
                  edlibFreeAlignResult(result);
                  return distance;
                });
              });
#endif
  AddPairRows("jaro_winkler", "kernel", kJaroLengths, JaroWinkler,
              [](benchmark::State& state, const std::string& a, const std::string& b) {
                const std::u32string ua(a.begin(), a.end()), ub(b.begin(), b.end());
                CheckedLoop(state, [&] { return JaroWinklerAsTheMethod(ua, ub); });
              });
  AddPairRows("jaro_winkler", "textbook_loop", kJaroLengths, JaroWinkler,
              [](benchmark::State& state, const std::string& a, const std::string& b) {
                const std::u32string ua(a.begin(), a.end()), ub(b.begin(), b.end());
                CheckedLoop(state, [&] { return TextbookJaroWinkler(ua, ub); });
              });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
