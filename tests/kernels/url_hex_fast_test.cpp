// The fast URL and hex kernels against their plain scalar loops: identical
// bytes on random inputs of every length up to 300 and on the edge cases, and
// never a read past the input or a write past the documented output room
// (both buffers end right before an inaccessible page).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encodings/hex.h"
#include "encodings/url.h"
#include "tests/kernels/each_path.h"
#include "tests/kernels/guarded_buffers.h"

using namespace qzt;

namespace {

using guarded::GuardedInput;
using guarded::GuardedOutput;

std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string Random(std::mt19937& rng, size_t n, const std::string& alphabet) {
  std::string s(n, '\0');
  for (char& c : s) c = alphabet.empty() ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
  return s;
}

struct Fast {
  std::string result;
  std::string scalar;
};

// A kernel three ways: its plain loop, on each path of its registry, and on
// the path chosen for this process. Each returns the bytes it wrote.
using Run = std::function<size_t(const uint8_t* in, size_t n, uint8_t* out)>;
template <typename Fn>
using RunWith = std::function<size_t(Fn* path, const uint8_t* in, size_t n, uint8_t* out)>;

// Runs the kernel on every path this processor has, each into a buffer of
// exactly `room` bytes that ends at an inaccessible page. The result is the
// first that differs from the plain loop's, else the chosen path's.
template <typename Fn>
Fast OnEveryPath(const std::string& in, size_t room, const Run& scalar, const KernelPaths<Fn>& kernel,
                 const RunWith<Fn>& with, const Run& chosen) {
  const uint8_t* input = GuardedInput(in);
  std::string expected(room, '\0');
  expected.resize(scalar(input, in.size(), reinterpret_cast<uint8_t*>(expected.data())));
  std::optional<Fast> differs;
  ForEachPath(kernel, [&](const KernelPath<Fn>& path) {
    if (differs) return;
    uint8_t* out = GuardedOutput(room);
    const std::string result = Bytes(out, with(path.run, input, in.size(), out));
    if (result != expected) differs = Fast{result + " (path " + path.name + ")", expected};
  });
  if (differs) return *differs;
  uint8_t* out = GuardedOutput(room);
  return {Bytes(out, chosen(input, in.size(), out)), expected};
}

Fast UrlEncodeBoth(const std::string& in, int options) {
  return OnEveryPath<UrlEncodeFn>(
      in, 3 * in.size() + 1,
      [options](const uint8_t* i, size_t n, uint8_t* o) { return UrlEncodeScalar(i, n, options, o); },
      kUrlEncodePaths, [options](UrlEncodeFn* p, const uint8_t* i, size_t n, uint8_t* o) { return p(i, n, options, o); },
      [options](const uint8_t* i, size_t n, uint8_t* o) { return UrlEncode(i, n, options, o); });
}

Fast UrlDecodeBoth(const std::string& in, bool plus) {
  return OnEveryPath<UrlDecodeFn>(
      in, in.size(), [plus](const uint8_t* i, size_t n, uint8_t* o) { return UrlDecodeScalar(i, n, plus, o); },
      kUrlDecodePaths, [plus](UrlDecodeFn* p, const uint8_t* i, size_t n, uint8_t* o) { return p(i, n, plus, o); },
      [plus](const uint8_t* i, size_t n, uint8_t* o) { return UrlDecode(i, n, plus, o); });
}

Fast HexEncodeBoth(const std::string& in) {
  return OnEveryPath<HexFn>(
      in, 2 * in.size(), [](const uint8_t* i, size_t n, uint8_t* o) { return HexEncodeScalar(i, n, o), 2 * n; },
      kHexEncodePaths, [](HexFn* p, const uint8_t* i, size_t n, uint8_t* o) { return p(i, n, o), 2 * n; },
      [](const uint8_t* i, size_t n, uint8_t* o) { return HexEncode(i, n, o), 2 * n; });
}

Fast HexDecodeBoth(const std::string& in) {
  return OnEveryPath<HexFn>(
      in, in.size() / 2, [](const uint8_t* i, size_t n, uint8_t* o) { return HexDecodeScalar(i, n, o), n / 2; },
      kHexDecodePaths, [](HexFn* p, const uint8_t* i, size_t n, uint8_t* o) { return p(i, n, o), n / 2; },
      [](const uint8_t* i, size_t n, uint8_t* o) { return HexDecode(i, n, o), n / 2; });
}

// Alphabets: any byte, and one crowded with what the decoders treat specially
// ("%%" runs, escapes across block edges, plus signs, digits of both cases).
const std::string kAnyByte;
const std::string kEscapeHeavy = "%%%%++0123456789abcdefABCDEFgG \xFF\x80z";

TEST(UrlHexFast, MatchesScalarOnRandomInputOfEveryLength) {
  std::mt19937 rng(8);
  for (size_t n = 0; n <= 300; ++n) {
    for (const std::string* alphabet : {&kAnyByte, &kEscapeHeavy}) {
      const std::string in = Random(rng, n, *alphabet);
      for (int options = 0; options < 4; ++options) {
        auto e = UrlEncodeBoth(in, options);
        ASSERT_EQ(e.result, e.scalar) << "encode, length " << n << ", options " << options;
      }
      for (bool plus : {false, true}) {
        auto d = UrlDecodeBoth(in, plus);
        ASSERT_EQ(d.result, d.scalar) << "decode, length " << n << ", plus " << plus;
      }
      auto he = HexEncodeBoth(in);
      ASSERT_EQ(he.result, he.scalar) << "hex encode, length " << n;
      auto hd = HexDecodeBoth(in);
      ASSERT_EQ(hd.result, hd.scalar) << "hex decode, length " << n;
    }
  }
}

TEST(UrlHexFast, EveryByteValueAtEveryBlockPosition) {
  // 256 values in runs that shift each value across every lane of a block.
  for (size_t shift = 0; shift <= 64; ++shift) {
    std::string in(shift, 'a');
    for (int b = 0; b < 256; ++b) in += static_cast<char>(b);
    for (int options = 0; options < 4; ++options) {
      auto e = UrlEncodeBoth(in, options);
      EXPECT_EQ(e.result, e.scalar) << "shift " << shift << ", options " << options;
    }
    auto he = HexEncodeBoth(in);
    EXPECT_EQ(he.result, he.scalar) << "shift " << shift;
    auto hd = HexDecodeBoth(in);
    EXPECT_EQ(hd.result, hd.scalar) << "shift " << shift;
  }
}

TEST(UrlHexFast, EscapeNearEveryBlockEdgeAndAtTheEnd) {
  // One "%" (and "%%") at each position of inputs of 32 to 150 bytes: escapes
  // whose digits fall into the next block, and ones cut short by the end.
  for (size_t n = 32; n <= 150; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (const char* escape : {"%", "%%", "%4", "%41"}) {
        std::string in(n, 'x');
        in.replace(at, std::min(std::strlen(escape), n - at), escape, std::min(std::strlen(escape), n - at));
        for (bool plus : {false, true}) {
          auto d = UrlDecodeBoth(in, plus);
          ASSERT_EQ(d.result, d.scalar) << "length " << n << ", \"" << escape << "\" at " << at;
        }
      }
    }
  }
}

TEST(UrlHexFast, KnownResultsOnLongInputs) {
  // The fast paths give the documented results, not merely the scalar ones.
  const std::string words(40, 'w');
  auto e = UrlEncodeBoth(words + " +~\xC3\xA9" + words, 1);
  EXPECT_EQ(e.result, words + "+%2B%7E%C3%A9" + words);
  auto d = UrlDecodeBoth(words + "%%41%e9+%4" + words + "%4", true);
  EXPECT_EQ(d.result, words +
                          "\x04"
                          "1\xE9 "
                          "\x40" +
                          words.substr(1) + "\x40");
  auto he = HexEncodeBoth(std::string("\x00\xFF", 2) + words);
  EXPECT_EQ(he.result.substr(0, 6), "00FF77");
  auto hd = HexDecodeBoth(std::string(32, 'G') + "4a4A 1zZ");
  EXPECT_EQ(hd.result, std::string(16, '\0') + std::string("\x4A\x4A\x01\x00", 4));
}

}  // namespace
