// The fast URL and hex kernels against their plain scalar loops: identical
// bytes on random inputs of every length up to 300 and on the edge cases, and
// never a read past the input or a write past the documented output room
// (both buffers end right before an inaccessible page).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encodings/hex.h"
#include "encodings/url.h"

namespace {

// A buffer of n bytes whose end touches a page that cannot be read or written.
class Guarded {
 public:
  explicit Guarded(size_t n) : n_(n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span_ = (n + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) throw std::bad_alloc();
    mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - n;
  }
  Guarded(const std::string& bytes) : Guarded(bytes.size()) { std::memcpy(data_, bytes.data(), bytes.size()); }
  ~Guarded() { munmap(base_, span_); }
  uint8_t* data() { return data_; }
  std::string str(size_t k) const { return std::string(reinterpret_cast<const char*>(data_), k); }

 private:
  size_t n_, span_;
  uint8_t* base_;
  uint8_t* data_;
};

std::string Random(std::mt19937& rng, size_t n, const std::string& alphabet) {
  std::string s(n, '\0');
  for (char& c : s) c = alphabet.empty() ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
  return s;
}

struct Fast {
  std::string result;
  std::string scalar;
};

constexpr SimdPath kPaths[] = {SimdPath::kScalar, SimdPath::kSse2, SimdPath::kSsse3, SimdPath::kAvx512};

Fast UrlEncodeBoth(const std::string& in, int options) {
  Guarded input(in), out(3 * in.size() + 1);
  std::string scalar(3 * in.size() + 1, '\0');
  const size_t n = UrlEncode(input.data(), in.size(), options, out.data());
  const size_t m = UrlEncodeScalar(input.data(), in.size(), options, reinterpret_cast<uint8_t*>(scalar.data()));
  return {out.str(n), scalar.substr(0, m)};
}

// The decoder on every path this processor has; the result is the default
// path's, and every other path must agree with it.
Fast UrlDecodeBoth(const std::string& in, bool plusAsSpace) {
  Guarded input(in);
  std::string scalar(in.size(), '\0');
  const size_t m = UrlDecodeScalar(input.data(), in.size(), plusAsSpace, reinterpret_cast<uint8_t*>(scalar.data()));
  scalar.resize(m);
  for (auto path : kPaths) {
    if (!SimdPathAvailable(path)) continue;
    Guarded out(in.size());
    const std::string result = out.str(UrlDecodeOn(path, input.data(), in.size(), plusAsSpace, out.data()));
    if (result != scalar) return {result, scalar};
  }
  Guarded out(in.size());
  return {out.str(UrlDecode(input.data(), in.size(), plusAsSpace, out.data())), scalar};
}

// Like UrlDecodeBoth: every path this processor has must agree with the plain
// loop.
Fast HexEncodeBoth(const std::string& in) {
  Guarded input(in);
  std::string scalar(2 * in.size(), '\0');
  HexEncodeScalar(input.data(), in.size(), reinterpret_cast<uint8_t*>(scalar.data()));
  for (auto path : kPaths) {
    if (!SimdPathAvailable(path)) continue;
    Guarded out(2 * in.size());
    HexEncodeOn(path, input.data(), in.size(), out.data());
    if (out.str(2 * in.size()) != scalar) return {out.str(2 * in.size()), scalar};
  }
  Guarded out(2 * in.size());
  HexEncode(input.data(), in.size(), out.data());
  return {out.str(2 * in.size()), scalar};
}

Fast HexDecodeBoth(const std::string& in) {
  Guarded input(in);
  std::string scalar(in.size() / 2, '\0');
  HexDecodeScalar(input.data(), in.size(), reinterpret_cast<uint8_t*>(scalar.data()));
  for (auto path : kPaths) {
    if (!SimdPathAvailable(path)) continue;
    Guarded out(in.size() / 2);
    HexDecodeOn(path, input.data(), in.size(), out.data());
    if (out.str(in.size() / 2) != scalar) return {out.str(in.size() / 2), scalar};
  }
  Guarded out(in.size() / 2);
  HexDecode(input.data(), in.size(), out.data());
  return {out.str(in.size() / 2), scalar};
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
  // 256 values in runs that shift each value across the sixteen lanes.
  for (size_t shift = 0; shift < 17; ++shift) {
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
