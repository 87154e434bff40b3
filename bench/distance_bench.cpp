// String distances on pairs of 100, 1,000 and 10,000 code points, similar (one
// edit in ten) and unrelated: the peer, edlib's Levenshtein distance. The
// kernel and method rows join it when the distance family lands. Rows are
// named job/impl/pair/length and report the time of one pair.
#include <string>
#include <utility>

#include "bench/bench_common.h"

#ifdef QZT_HAVE_EDLIB
#include <edlib.h>
#endif

namespace qztbench {
namespace {

// Two English texts of `length` characters: the second is the first with one
// character in ten replaced, dropped or doubled, or a text of its own.
std::pair<std::string, std::string> Pair(size_t length, bool similar) {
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

using PairBody = std::function<void(benchmark::State&, const std::string&, const std::string&)>;

void AddPairRows(const std::string& job, const std::string& impl, PairBody body) {
  for (bool similar : {true, false})
    for (size_t length : {100, 1000, 10000}) {
      const std::string name = job + "/" + impl + "/" + (similar ? "similar" : "unrelated") + "/" +
                               std::to_string(length);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        const auto [a, b] = Pair(length, similar);
        body(state, a, b);
      })->Unit(benchmark::kMicrosecond);
    }
}

void Register() {
#ifdef QZT_HAVE_EDLIB
  AddPairRows("edit_distance", "edlib", [](benchmark::State& state, const std::string& a, const std::string& b) {
    for (auto _ : state) {
      EdlibAlignResult result = edlibAlign(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                           edlibDefaultAlignConfig());
      benchmark::DoNotOptimize(result.editDistance);
      edlibFreeAlignResult(result);
    }
  });
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
