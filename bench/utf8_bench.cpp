// UTF-8 validation and repair on 1 MiB of text: the fast scan, the scalar
// reference scan and a peer decoder loop, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <unicode/utf8.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytes/utf8_repair.h"

namespace {

constexpr size_t kSize = 1 << 20;

enum Kind { kAscii, kMixed, kDamaged };

// Deterministic text: English prose with accented Latin, Greek, CJK and emoji
// words mixed in; the damaged kind has about 1 % of its bytes overwritten with
// bytes of 0x80 or more.
const std::vector<uint8_t>& Input(Kind kind) {
  static std::vector<uint8_t> inputs[3];
  std::vector<uint8_t>& text = inputs[kind];
  if (!text.empty()) return text;
  static const char* const ascii[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "a ", "lazy ", "dog. "};
  static const char* const other[] = {"caf\xC3\xA9 ", "\xCE\xB1\xCE\xB2\xCE\xB3 ", "\xE4\xB8\xAD\xE6\x96\x87 ",
                                      "\xF0\x9F\x98\x80 ", "na\xC3\xAF" "ve ", "\xD0\xBC\xD0\xB8\xD1\x80 "};
  std::mt19937_64 rng(42);
  while (text.size() < kSize) {
    const bool plain = kind == kAscii || rng() % 4 != 0;
    const char* word = plain ? ascii[rng() % std::size(ascii)] : other[rng() % std::size(other)];
    text.insert(text.end(), word, word + std::strlen(word));
  }
  text.resize(kSize);
  while (text.back() >= 0x80) text.back() = ' ';  // no sequence cut by the end
  if (kind == kDamaged)
    for (size_t i = 0; i < text.size() / 100; ++i) text[rng() % text.size()] = uint8_t(0x80 | rng());
  return text;
}

void Memcpy(benchmark::State& state) {
  const auto& in = Input(Kind(state.range(0)));
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

template <size_t (*Scan)(const uint8_t*, size_t)>
void ValidPrefix(benchmark::State& state) {
  const auto& in = Input(Kind(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Scan(in.data(), in.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// Peer: a validating decode of every code point with ICU's U8_NEXT, counting
// the bad ones (the same work as a scan that does not stop at the first).
void PeerIcuDecode(benchmark::State& state) {
  const auto& in = Input(Kind(state.range(0)));
  const int32_t n = int32_t(in.size());
  for (auto _ : state) {
    int32_t i = 0, bad = 0;
    while (i < n) {
      UChar32 c;
      U8_NEXT(in.data(), i, n, c);
      bad += c < 0;
    }
    benchmark::DoNotOptimize(bad);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// What CheckUTF8QZT does with invalid input: the repaired copy in a buffer
// reserved at the input length plus 4096 bytes.
void Repair(benchmark::State& state) {
  const auto& in = Input(Kind(state.range(0)));
  for (auto _ : state) {
    std::string out;
    out.reserve(in.size() + 4096);
    Utf8Repair(in.data(), in.size(), "\xEF\xBF\xBD", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// Input kinds by number: 0 ASCII, 1 mixed, 2 damaged. The scans stop at the
// first bad byte, so they run on the valid kinds only.
void AllKinds(benchmark::internal::Benchmark* b) { b->ArgName("input")->Arg(kAscii)->Arg(kMixed)->Arg(kDamaged); }
void ValidKinds(benchmark::internal::Benchmark* b) { b->ArgName("input")->Arg(kAscii)->Arg(kMixed); }

}  // namespace

BENCHMARK(Memcpy)->Apply(AllKinds);
BENCHMARK(ValidPrefix<Utf8ValidPrefix>)->Name("Utf8ValidPrefix")->Apply(ValidKinds);
BENCHMARK(ValidPrefix<Utf8ValidPrefixScalar>)->Name("Utf8ValidPrefixScalar")->Apply(ValidKinds);
BENCHMARK(PeerIcuDecode)->Apply(AllKinds);
BENCHMARK(Repair)->Apply(AllKinds);


// The same jobs in the instrument's rows (job/impl/input/size against memcpy
// in the same run), with the peers.
#ifdef QZT_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#ifdef QZT_HAVE_GLIB
#include <glib.h>
#endif
#include "bench/bench_common.h"

namespace qztbench {
namespace {

void Register() {
  // Checking runs on valid text (the scan stops at the first bad byte).
  AddRows("utf8_check", "kernel", {"english", "mixed", "cjk"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ValidPrefix(Bytes(in), in.size()));
  });
  AddRows("utf8_check", "scalar", {"english", "mixed", "cjk"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ValidPrefixScalar(Bytes(in), in.size()));
  });
  AddRows("utf8_repair", "kernel", {"mixed", "bad_utf8"}, [](benchmark::State& state, const std::string& in) {
    std::string out;
    for (auto _ : state) {
      out.clear();
      Utf8Repair(Bytes(in), in.size(), "\xEF\xBF\xBD", out);
      benchmark::DoNotOptimize(out.data());
    }
  });
  // CheckUTF8QZT on a string through the host: valid text is built straight
  // from the caller's bytes, damaged text is repaired first.
  AddRows("utf8_repair", "method", {"mixed", "bad_utf8"}, [](benchmark::State& state, const std::string& in) {
    HostMethods& methods = HostMethods::Get();
    void* function = methods.Function("CheckUTF8QZT", {"", ""});
    REALstring data = methods.NewString(in, enc::kUTF8);
    REALstring placeholder = methods.NewString("\xEF\xBF\xBD", enc::kUTF8);
    std::string expected;
    Utf8Repair(Bytes(in), in.size(), "\xEF\xBF\xBD", expected);
    RunStringMethod(
        state, [&] { return CallRow<REALstring>(function, data, placeholder); }, expected, in.size());
    methods.Release(data);
    methods.Release(placeholder);
    methods.EndCall();
  });
#ifdef QZT_HAVE_SIMDJSON
  AddRows("utf8_check", "simdjson_validate_utf8", {"english", "mixed", "cjk"},
          [](benchmark::State& state, const std::string& in) {
            for (auto _ : state) benchmark::DoNotOptimize(simdjson::validate_utf8(in.data(), in.size()));
          });
#endif
#ifdef QZT_HAVE_GLIB
  AddOwnedResultRows(
      "utf8_repair", "g_utf8_make_valid", {"mixed", "bad_utf8"},
      [](const std::string& in) { return g_utf8_make_valid(in.data(), static_cast<gssize>(in.size())); }, g_free);
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
