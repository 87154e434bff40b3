// Search, counting, bitwise and building kernels on 1 MiB inputs, each beside
// its plain definition, a standard-library peer and memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "bytes/bitwise.h"
#include "bytes/building.h"
#include "bytes/search.h"

namespace {

constexpr size_t kSize = 1 << 20;

// Printable ASCII without 'Z', '~' and bytes of 0x80 or more, so that searches
// for those scan the whole input.
const std::vector<uint8_t>& Text() {
  static const std::vector<uint8_t> text = [] {
    std::mt19937 rng(1);
    std::vector<uint8_t> t(kSize);
    for (auto& b : t) {
      b = static_cast<uint8_t>(0x20 + rng() % 0x5E);
      if (b == 'Z') b = 'z';
    }
    return t;
  }();
  return text;
}

void Done(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize)); }

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), Text().data(), kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Done(state);
}
BENCHMARK(Memcpy);

// First-byte search that finds nothing: one set byte (memchr), three set
// bytes and the high half (table scan).
const std::vector<uint8_t> kOneByte = {'Z'}, kThreeBytes = {'Z', '~', 0x80};
const ByteRange kHighHalf[] = {{128, 255}};

void FindOneByte(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FindFirstByte(Text(), kOneByte, {}, ByteValue::kUnsigned));
  Done(state);
}
void FindOneBytePlain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FindFirstBytePlain(Text(), kOneByte, {}, ByteValue::kUnsigned));
  Done(state);
}
void FindThreeBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FindFirstByte(Text(), kThreeBytes, {}, ByteValue::kUnsigned));
  Done(state);
}
void FindThreeBytesPlain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FindFirstBytePlain(Text(), kThreeBytes, {}, ByteValue::kUnsigned));
  Done(state);
}
void FindThreeBytesPeerFindFirstOf(benchmark::State& state) {
  const std::string_view text(reinterpret_cast<const char*>(Text().data()), kSize);
  const std::string_view set(reinterpret_cast<const char*>(kThreeBytes.data()), kThreeBytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(text.find_first_of(set));
  Done(state);
}
void FindRange(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FindFirstByte(Text(), {}, kHighHalf, ByteValue::kUnsigned));
  Done(state);
}
void FindRangePlain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FindFirstBytePlain(Text(), {}, kHighHalf, ByteValue::kUnsigned));
  Done(state);
}
BENCHMARK(FindOneByte);
BENCHMARK(FindOneBytePlain);
BENCHMARK(FindThreeBytes);
BENCHMARK(FindThreeBytesPlain);
BENCHMARK(FindThreeBytesPeerFindFirstOf);
BENCHMARK(FindRange);
BENCHMARK(FindRangePlain);

// Counting a frequent byte and a word of the text.
const std::vector<uint8_t> kFrequent = {'e'};

std::vector<uint8_t> FrequentWord() {
  return {Text().begin() + 1000, Text().begin() + 1003};
}

void CountByte(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CountOccurrences(Text(), kFrequent));
  Done(state);
}
void CountBytePlain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CountOccurrencesPlain(Text(), kFrequent));
  Done(state);
}
void CountBytePeerStdCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::count(Text().begin(), Text().end(), uint8_t('e')));
  Done(state);
}
void CountWord(benchmark::State& state) {
  const auto word = FrequentWord();
  for (auto _ : state) benchmark::DoNotOptimize(CountOccurrences(Text(), word));
  Done(state);
}
void CountWordPlain(benchmark::State& state) {
  const auto word = FrequentWord();
  for (auto _ : state) benchmark::DoNotOptimize(CountOccurrencesPlain(Text(), word));
  Done(state);
}
void CountWordPeerStringViewFind(benchmark::State& state) {
  const std::string_view text(reinterpret_cast<const char*>(Text().data()), kSize);
  const auto w = FrequentWord();
  const std::string_view word(reinterpret_cast<const char*>(w.data()), w.size());
  for (auto _ : state) {
    int64_t count = 0;
    for (size_t pos = text.find(word); pos != text.npos; pos = text.find(word, pos + word.size())) ++count;
    benchmark::DoNotOptimize(count);
  }
  Done(state);
}
BENCHMARK(CountByte);
BENCHMARK(CountBytePlain);
BENCHMARK(CountBytePeerStdCount);
BENCHMARK(CountWord);
BENCHMARK(CountWordPlain);
BENCHMARK(CountWordPeerStringViewFind);

// Bitwise: argument 0 is the operation, argument 1 the mask length (a mask
// of kSize is as long as the data).
void Mask(benchmark::State& state, bool plain) {
  const auto op = static_cast<MaskOp>(state.range(0));
  const size_t k = static_cast<size_t>(state.range(1));
  std::vector<uint8_t> mask(Text().rbegin(), Text().rbegin() + static_cast<std::ptrdiff_t>(k)), out(kSize);
  for (auto _ : state) {
    if (plain)
      ApplyMaskPlain(op, Text(), mask, k / 2, out.data());
    else
      ApplyMask(op, Text(), mask, k / 2, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Done(state);
}
void ApplyMaskFast(benchmark::State& state) { Mask(state, false); }
void ApplyMaskPlainLoop(benchmark::State& state) { Mask(state, true); }
void MaskArgs(benchmark::internal::Benchmark* b) {
  for (int op = 0; op < 4; ++op)
    for (int k : {1, 3, 4, 9, 300, int(kSize)}) b->Args({op, k});
}
BENCHMARK(ApplyMaskFast)->Apply(MaskArgs);
BENCHMARK(ApplyMaskPlainLoop)->Apply(MaskArgs);

// Building.
void AllPass(benchmark::State& state, bool plain) {
  const int64_t mode = state.range(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(plain ? AllBytesPassPlain(Text(), mode) : AllBytesPass(Text(), mode));
  Done(state);
}
void AllBytesPassFast(benchmark::State& state) { AllPass(state, false); }
void AllBytesPassPlainLoop(benchmark::State& state) { AllPass(state, true); }
BENCHMARK(AllBytesPassFast)->DenseRange(0, 2);
BENCHMARK(AllBytesPassPlainLoop)->DenseRange(0, 2);

void ReplaceNonPrintableBytes(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    ReplaceNonPrintable(Text(), '.', out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Done(state);
}
BENCHMARK(ReplaceNonPrintableBytes);

void Fill(benchmark::State& state, bool plain) {
  const std::vector<uint8_t> pattern(Text().begin(), Text().begin() + state.range(0));
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    if (plain)
      FillRepeatedPlain(pattern, out.data(), kSize);
    else
      FillRepeated(pattern, out.data(), kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Done(state);
}
void FillRepeatedFast(benchmark::State& state) { Fill(state, false); }
void FillRepeatedPlainLoop(benchmark::State& state) { Fill(state, true); }
BENCHMARK(FillRepeatedFast)->Arg(1)->Arg(3)->Arg(64);
BENCHMARK(FillRepeatedPlainLoop)->Arg(1)->Arg(3)->Arg(64);

void RandomPrintable(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FillRandom(out.data(), kSize, true));
  }
  Done(state);
}
void RandomRaw(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FillRandom(out.data(), kSize, false));
  }
  Done(state);
}
BENCHMARK(RandomRaw);
BENCHMARK(RandomPrintable);

}  // namespace
