// Search, counting, bitwise and building kernels on 1 MiB inputs, each beside
// its plain definition, a standard-library peer and memcpy of the same bytes;
// bitwise and building also in the report's rows, with their methods.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/bitwise.h"
#include "bytes/building.h"
#include "bytes/search.h"
#include "bench/bench_common.h"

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

// Bitwise, building and byte tests in the report's rows: kernel, plain loop
// and registered method through the host, on 1 KiB to 1 MiB.
void BitwiseRows(const std::string& job, MaskOp op, const std::string& method) {
  // A 13-byte key from offset 5: an odd length, so that no word lines up.
  static const std::string kKey = "K3y!\x80\xFFq\x01zz\x7F\x00~";
  constexpr size_t kOffset = 5;
  const auto inputs = {std::string("binary"), std::string("english")};
  const std::span<const uint8_t> key(qztbench::Bytes(kKey), kKey.size());
  for (bool plain : {false, true}) {
    qztbench::AddRows(job, plain ? "scalar" : "kernel", inputs,
                      [op, plain, key](benchmark::State& state, const std::string& in) {
                        std::vector<uint8_t> out(in.size());
                        const std::span<const uint8_t> data(qztbench::Bytes(in), in.size());
                        for (auto _ : state) {
                          if (plain) ApplyMaskPlain(op, data, key, kOffset, out.data());
                          else ApplyMask(op, data, key, kOffset, out.data());
                          benchmark::ClobberMemory();
                        }
                      });
  }
  const bool withOffset = op == MaskOp::kXor || op == MaskOp::kXorPosition;
  qztbench::AddMethodRows(
      job, method, withOffset ? nlohmann::json{"", "", 0} : nlohmann::json{"", ""}, inputs, 1,
      [](qztbench::HostMethods& m, const std::string& in) {
        return qztbench::MethodArgs{m.NewString(in, enc::kUnknown), m.NewString(kKey, enc::kUnknown)};
      },
      [withOffset](void* f, const qztbench::MethodArgs& a, const std::string&) {
        return withOffset ? qztbench::CallRow<REALstring>(f, a[0], a[1], int64_t{kOffset})
                          : qztbench::CallRow<REALstring>(f, a[0], a[1]);
      },
      [op, key, withOffset](const std::string& in) {
        std::string out(in.size(), '\0');
        ApplyMaskPlain(op, {qztbench::Bytes(in), in.size()}, key, withOffset ? kOffset : 0,
                       reinterpret_cast<uint8_t*>(out.data()));
        return out;
      });
}

void BuildingRows() {
  const auto inputs = {std::string("binary"), std::string("english")};
  auto replaced = [](const std::string& in) {
    std::string out(in.size(), '\0');
    ReplaceNonPrintable({qztbench::Bytes(in), in.size()}, '.', reinterpret_cast<uint8_t*>(out.data()));
    return out;
  };
  qztbench::AddRows("replace_nonprintable", "kernel", inputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
      ReplaceNonPrintable({qztbench::Bytes(in), in.size()}, '.', out.data());
      benchmark::ClobberMemory();
    }
  });
  qztbench::AddMethodRows(
      "replace_nonprintable", "ReplaceNonPrintableCharactersQZT", {"", 0}, inputs, 1,
      [](qztbench::HostMethods& m, const std::string& in) {
        return qztbench::MethodArgs{m.NewString(in, enc::kUnknown)};
      },
      [](void* f, const qztbench::MethodArgs& a, const std::string&) { return qztbench::CallRow<REALstring>(f, a[0], int64_t{'.'}); },
      replaced);

  // English is all ASCII: the test reads every byte.
  for (bool plain : {false, true}) {
    qztbench::AddRows("is_ascii", plain ? "scalar" : "kernel", {"english"},
                      [plain](benchmark::State& state, const std::string& in) {
                        const std::span<const uint8_t> bytes(qztbench::Bytes(in), in.size());
                        for (auto _ : state)
                          benchmark::DoNotOptimize(plain ? AllBytesPassPlain(bytes, 0) : AllBytesPass(bytes, 0));
                      });
  }

  // Two halves of the input joined; the create rows repeat a 3-byte pattern
  // to the input's length.
  auto halves = [](const std::string& in) {
    return std::pair(std::span<const uint8_t>(qztbench::Bytes(in), in.size() / 2),
                     std::span<const uint8_t>(qztbench::Bytes(in) + in.size() / 2, in.size() - in.size() / 2));
  };
  qztbench::AddRows("concat", "kernel", inputs, [halves](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    const auto [a, b] = halves(in);
    const std::span<const uint8_t> parts[] = {a, b};
    for (auto _ : state) {
      benchmark::DoNotOptimize(JoinBytes(parts, out.data()));
      benchmark::ClobberMemory();
    }
  });
  qztbench::AddMethodRows(
      "concat", "ConcatBinaryStringsQZT", {"", ""}, inputs, 1,
      [](qztbench::HostMethods& m, const std::string& in) {
        return qztbench::MethodArgs{m.NewString(in.substr(0, in.size() / 2), enc::kUnknown),
                                    m.NewString(in.substr(in.size() / 2), enc::kUnknown)};
      },
      [](void* f, const qztbench::MethodArgs& a, const std::string&) { return qztbench::CallRow<REALstring>(f, a[0], a[1]); },
      [](const std::string& in) { return in; });

  static const std::string kPattern = "ab\xFF";
  const std::span<const uint8_t> pattern(qztbench::Bytes(kPattern), kPattern.size());
  for (bool plain : {false, true}) {
    qztbench::AddRows("create", plain ? "scalar" : "kernel", {"binary"},
                      [plain, pattern](benchmark::State& state, const std::string& in) {
                        std::vector<uint8_t> out(in.size());
                        for (auto _ : state) {
                          if (plain) FillRepeatedPlain(pattern, out.data(), out.size());
                          else FillRepeated(pattern, out.data(), out.size());
                          benchmark::ClobberMemory();
                        }
                      });
  }
  qztbench::AddMethodRows(
      "create", "CreateStringQZT", {0, ""}, {"binary"}, 1,
      [](qztbench::HostMethods& m, const std::string&) {
        return qztbench::MethodArgs{m.NewString(kPattern, enc::kUnknown)};
      },
      [](void* f, const qztbench::MethodArgs& a, const std::string& in) {
        return qztbench::CallRow<REALstring>(f, static_cast<int64_t>(in.size()), a[0]);
      },
      [pattern](const std::string& in) {
        std::string out(in.size(), '\0');
        FillRepeatedPlain(pattern, reinterpret_cast<uint8_t*>(out.data()), out.size());
        return out;
      });
}

const bool registered = [] {
  BitwiseRows("bitwise_and", MaskOp::kAnd, "StringANDQZT");
  BitwiseRows("bitwise_or", MaskOp::kOr, "StringORQZT");
  BitwiseRows("bitwise_xor", MaskOp::kXor, "StringXORQZT");
  BitwiseRows("bitwise_xor2", MaskOp::kXorPosition, "StringXOR2QZT");
  BuildingRows();
  return true;
}();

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
