// Bitwise, building and byte-test kernels in the report's rows (kernel, plain
// loop and registered method through the host, against memcpy of the same
// bytes), and the random fill on its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/bitwise.h"
#include "bytes/building.h"
#include "bench/bench_common.h"

using namespace qzt;

namespace {

// The size of the random fill rows: 1 MiB.
constexpr size_t kSize = 1 << 20;

using qztbench::AddMethodRows;
using qztbench::AddRows;
using qztbench::Bytes;
using qztbench::CallRow;
using qztbench::CheckedLoop;
using qztbench::HostMethods;
using qztbench::MethodArgs;
using qztbench::SetReference;

// A byte view of the string's own storage, without a copy.
std::span<const uint8_t> Span(const std::string& s) { return {Bytes(s), s.size()}; }

// A warm output buffer of `size` bytes, made before the loop as memcpy's is,
// and a view of it after a kernel wrote it.
struct WarmOutput {
  // The vector is zero-filled once when the row starts, so the timed loop writes into memory
  // already touched.
  explicit WarmOutput(size_t size) : bytes(size) {}
  // Returning this view lets CheckedLoop compare the written bytes with the reference.
  std::string_view View() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
  std::vector<uint8_t> bytes;
};

// A 13-byte key from offset 5: an odd length, so that no word lines up.
const std::string kKey("K3y!\x80\xFFq\x01zz\x7F\x00~", 13);
// Used only by the two XOR operations.
constexpr size_t kOffset = 5;

void BitwiseRows(const std::string& job, MaskOp op, const std::string& method) {
  const auto inputs = {std::string("binary"), std::string("english")};
  const std::span<const uint8_t> key = Span(kKey);
  // Only the two XOR operations take the key offset; AND and OR always start the key at 0.
  const bool withOffset = op == MaskOp::kXor || op == MaskOp::kXorPosition;
  const size_t offset = withOffset ? kOffset : 0;
  // The reference is the plain loop's output, so the kernel rows and the method must match it byte
  // for byte.
  SetReference(job, [op, key, offset](const std::string& in) {
    WarmOutput out(in.size());
    ApplyMaskPlain(op, Span(in), key, offset, out.bytes.data());
    return std::string(out.View());
  });
  // false registers the kernel row and true the plain loop, named "scalar".
  for (bool plain : {false, true}) {
    AddRows(job, plain ? "scalar" : "kernel", inputs, [op, plain, key, offset](benchmark::State& state, const std::string& in) {
      WarmOutput out(in.size());
      CheckedLoop(state, [&] {
        if (plain) ApplyMaskPlain(op, Span(in), key, offset, out.bytes.data());
        else ApplyMask(op, Span(in), key, offset, out.bytes.data());
        return out.View();
      });
    });
  }
  AddMethodRows(
      job, method, withOffset ? nlohmann::json{"", "", 0} : nlohmann::json{"", ""}, inputs,
      [](HostMethods& m, const std::string& in) {
        // The input and the key become host strings once per row.
        return MethodArgs{m.NewString(in, enc::kUnknown), m.NewString(kKey, enc::kUnknown)};
      },
      [withOffset](void* f, const MethodArgs& a, const std::string&) {
        // The pointer is called with exactly the C signature the argument forms select.
        return withOffset ? CallRow<REALstring>(f, a[0], a[1], int64_t{kOffset}) : CallRow<REALstring>(f, a[0], a[1]);
      });
}

void BuildingRows() {
  const auto inputs = {std::string("binary"), std::string("english")};
  SetReference("replace_nonprintable", [](const std::string& in) {
    std::string out(in.size(), '\0');
    // The output has the input's size, with every non-printable byte replaced by '.'.
    ReplaceNonPrintable(Span(in), '.', reinterpret_cast<uint8_t*>(out.data()));
    return out;
  });
  AddRows("replace_nonprintable", "kernel", inputs, [](benchmark::State& state, const std::string& in) {
    WarmOutput out(in.size());
    CheckedLoop(state, [&] {
      ReplaceNonPrintable(Span(in), '.', out.bytes.data());
      return out.View();
    });
  });
  AddMethodRows(
      "replace_nonprintable", "ReplaceNonPrintableCharactersQZT", {"", 0}, inputs,
      [](HostMethods& m, const std::string& in) { return MethodArgs{m.NewString(in, enc::kUnknown)}; },
      [](void* f, const MethodArgs& a, const std::string&) { return CallRow<REALstring>(f, a[0], int64_t{'.'}); });

  // English is all ASCII: the test reads every byte.
  SetReference("is_ascii", [](const std::string& in) { return qztbench::View(int64_t{AllBytesPassPlain(Span(in), 0)}); });
  for (bool plain : {false, true}) {
    // Runs only on english, which is all ASCII.
    AddRows("is_ascii", plain ? "scalar" : "kernel", {"english"}, [plain](benchmark::State& state, const std::string& in) {
      // The result is converted to int64_t so View renders it as decimal text, like the reference.
      CheckedLoop(state, [&] { return int64_t{plain ? AllBytesPassPlain(Span(in), 0) : AllBytesPass(Span(in), 0)}; });
    });
  }

  // Two halves of the input joined; the create rows repeat a 3-byte pattern
  // to the input's length.
  SetReference("concat", [](const std::string& in) { return in; });
  // The reference is the input itself, since joining its two halves gives it back.
  AddRows("concat", "kernel", inputs, [](benchmark::State& state, const std::string& in) {
    WarmOutput out(in.size());
    // For an odd size the second half is one byte longer; both spans point into the input.
    const std::span<const uint8_t> parts[] = {Span(in).first(in.size() / 2), Span(in).subspan(in.size() / 2)};
    CheckedLoop(state, [&] {
      JoinBytes(parts, out.bytes.data());
      return out.View();
    });
  });
  AddMethodRows(
      "concat", "ConcatBinaryStringsQZT", {"", ""}, inputs,
      [](HostMethods& m, const std::string& in) {
        // The halves become two host strings, so the method joins them as host code would.
        return MethodArgs{m.NewString(in.substr(0, in.size() / 2), enc::kUnknown),
                          m.NewString(in.substr(in.size() / 2), enc::kUnknown)};
      },
      [](void* f, const MethodArgs& a, const std::string&) { return CallRow<REALstring>(f, a[0], a[1]); });

  // Static so the pattern outlives registration; the lambdas keep a span into it.
  static const std::string kPattern = "ab\xFF";
  const std::span<const uint8_t> pattern = Span(kPattern);
  SetReference("create", [pattern](const std::string& in) {
    WarmOutput out(in.size());
    // Only the input's size is used: the pattern is repeated to that length.
    FillRepeatedPlain(pattern, out.bytes.data(), in.size());
    return std::string(out.View());
  });
  for (bool plain : {false, true}) {
    // Runs only on binary, since the fill ignores the input's bytes.
    AddRows("create", plain ? "scalar" : "kernel", {"binary"}, [plain, pattern](benchmark::State& state, const std::string& in) {
      WarmOutput out(in.size());
      CheckedLoop(state, [&] {
        if (plain) FillRepeatedPlain(pattern, out.bytes.data(), out.bytes.size());
        else FillRepeated(pattern, out.bytes.data(), out.bytes.size());
        return out.View();
      });
    });
  }
  AddMethodRows(
      "create", "CreateStringQZT", {0, ""}, {"binary"},
      [](HostMethods& m, const std::string&) { return MethodArgs{m.NewString(kPattern, enc::kUnknown)}; },
      [](void* f, const MethodArgs& a, const std::string& in) {
        // Per the forms {0, ""}, the length comes first as an integer and the pattern string
        // second.
        return CallRow<REALstring>(f, static_cast<int64_t>(in.size()), a[0]);
      });
}

// Runs during static initialization, before BENCHMARK_MAIN's main, so every row is registered when
// the run starts.
const bool registered = [] {
  BitwiseRows("bitwise_and", MaskOp::kAnd, "StringANDQZT");
  BitwiseRows("bitwise_or", MaskOp::kOr, "StringORQZT");
  BitwiseRows("bitwise_xor", MaskOp::kXor, "StringXORQZT");
  BitwiseRows("bitwise_xor2", MaskOp::kXorPosition, "StringXOR2QZT");
  BuildingRows();
  return true;
}();

// Reports kSize bytes per iteration.
void Done(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize)); }

void RandomPrintable(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    // The two fill rows differ only in the third argument; DoNotOptimize keeps the result from
    // being dropped.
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
