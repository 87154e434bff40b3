// String distances: the edit distance on every instruction-set path this
// processor has against the plain recurrence, and Jaro-Winkler through its
// index against the plain window search, on working buffers of exactly the
// size asked for (so a read or write past either end is caught).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "bytes/distances.h"
#include "fuzz/fuzz_host.h"

using namespace qzt;

namespace {

using fuzzhost::Check;

// Code points from the input: a few letters (so that matches, repeats and
// swaps are common), or spread over the whole range.
std::u32string DrawCodePoints(FuzzedDataProvider& in, size_t maxLength, bool few) {
  std::u32string s(in.ConsumeIntegralInRange<size_t>(0, maxLength), U' ');
  for (auto& c : s)
    c = few ? U'a' + in.ConsumeIntegralInRange<char32_t>(0, 3) : in.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
  return s;
}

std::string Show(const std::u32string& a, const std::u32string& b) {
  std::string out;
  for (const std::u32string* s : {&a, &b}) {
    for (char32_t c : *s) out += std::to_string(static_cast<uint32_t>(c)) + " ";
    out += "/ ";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool few = in.ConsumeBool();
  const std::u32string a = DrawCodePoints(in, 400, few);
  std::u32string b = DrawCodePoints(in, 400, few);
  if (in.ConsumeBool() && !a.empty()) b = a.substr(0, b.size() % a.size()) + b + a.substr(b.size() % a.size());

  std::vector<uint64_t> rows(EditDistanceRowsCells(a.size(), b.size()));
  const uint64_t expected = EditDistanceRows(a, b, rows.data());
  for (const auto& path : fuzzhost::RunnablePaths(kEditDistancePaths)) {
    std::vector<uint64_t> work(EditDistanceWorkBytes(a.size(), b.size()) / sizeof(uint64_t));
    Check(path.run(a, b, work.data()) == expected, "edit distance differs from the recurrence", {Show(a, b), path.name});
  }

  std::vector<uint8_t> matchedA(a.size()), matchedB(b.size());
  const double plain = JaroWinklerDistance(a, b, matchedA.data(), matchedB.data(), nullptr);
  std::vector<uint8_t> indexedA(a.size()), indexedB(b.size());
  std::vector<uint64_t> index((JaroWinklerIndexBytes(b.size()) + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  const double indexed = JaroWinklerDistance(a, b, indexedA.data(), indexedB.data(), index.data());
  Check(plain == indexed && matchedA == indexedA && matchedB == indexedB,
        "Jaro-Winkler through the index differs from the window search", {Show(a, b)});
  return 0;
}
