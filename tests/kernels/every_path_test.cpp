// Every instruction-set path of every listed kernel against its plain path,
// on the same inputs: seeded random bytes, bytes the kernels treat specially,
// and lengths on both sides of the block sizes, on whatever machine runs it.
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_list/kernel_list.h"
#include "tests/kernels/each_path.h"

namespace qzt {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that some kernel treats apart from the rest: markup, percent,
// quoted-printable and yEnc escapes, blanks and line breaks, hex digits, and
// the bytes of multi-byte UTF-8 sequences, whole and broken.
constexpr std::string_view kSpecial =
    "&;#x<>\"'=%+ \t\r\n.?_0123456789aAfFgz\x7F\x80\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";

std::vector<Bytes> Inputs() {
  std::mt19937 rng(23);
  std::vector<Bytes> inputs = {{}};
  for (size_t n : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 1000}) {
    for (int round = 0; round < 3; ++round) {
      Bytes any(n), special(n), lettersThenOne(n);
      for (size_t i = 0; i < n; ++i) {
        any[i] = static_cast<uint8_t>(rng());
        special[i] = static_cast<uint8_t>(kSpecial[rng() % kSpecial.size()]);
        lettersThenOne[i] = static_cast<uint8_t>('b' + rng() % 4);
      }
      // A block of plain letters with the one byte to act on last, where a
      // block loop hands over to its tail.
      lettersThenOne[n - 1] = static_cast<uint8_t>(kSpecial[rng() % kSpecial.size()]);
      inputs.push_back(std::move(any));
      inputs.push_back(std::move(special));
      inputs.push_back(std::move(lettersThenOne));
    }
  }
  return inputs;
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    out += digits;
  }
  return out;
}

// An empty input still points somewhere, as the kernels' callers' do.
std::span<const uint8_t> View(const Bytes& input) {
  static const uint8_t kNothing = 0;
  return input.empty() ? std::span<const uint8_t>(&kNothing, 0) : std::span<const uint8_t>(input);
}

TEST(EveryPath, EachListedKernelsPathsGiveWhatItsPlainPathGives) {
  const std::vector<Bytes> inputs = Inputs();
  const std::vector<ListedKernel> kernels = KernelList();
  ASSERT_FALSE(kernels.empty());
  for (const ListedKernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    ASSERT_FALSE(kernel.paths.empty());
    const size_t plain = kernel.paths.size() - 1;
    ASSERT_EQ(kernel.paths[plain].needs, 0u) << "the last path is the plain one";
    std::vector<Bytes> expected;
    for (const Bytes& input : inputs) expected.push_back(kernel.run(plain, View(input)));
    for (size_t path = 0; path < plain; ++path) {
      const ListedKernel::Path& p = kernel.paths[path];
      if (!CanRun(p.needs)) {
        ReportPathNotRun(kernel.name, p.name, p.needs & ~UsableCpuFeatures());
        continue;
      }
      for (size_t i = 0; i < inputs.size(); ++i) {
        const Bytes got = kernel.run(path, View(inputs[i]));
        if (got == expected[i]) continue;
        size_t at = 0;
        while (at < got.size() && at < expected[i].size() && got[at] == expected[i][at]) ++at;
        ADD_FAILURE() << "path " << p.name << " on " << inputs[i].size() << " bytes " << Hex(inputs[i])
                      << ": gives " << got.size() << " bytes, the plain path " << expected[i].size()
                      << ", first apart at byte " << at;
        break;  // one input is enough to show a path's fault
      }
    }
  }
}

}  // namespace
}  // namespace qzt
