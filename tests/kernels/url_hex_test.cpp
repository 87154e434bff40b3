// URL and hexadecimal encoding: kernels against plain definitions.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encodings/hex.h"
#include "encodings/url.h"
#include "tests/hex_of.h"

using namespace qzt;

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The plain definition of percent-encoding, one byte at a time.
std::string PlainUrlEncode(const std::vector<uint8_t>& in, int options) {
  std::string out;
  char buf[4];
  for (uint8_t b : in) {
    const bool unreserved = isalnum(b) && b < 0x80;
    if (b == ' ' && (options & 3) == 1) out += '+';
    else if (b == '+' && ((options & 3) == 0 || (options & 3) == 3)) out += '+';
    else if (unreserved || (b != 0 && std::string("!*-.@_").find(char(b)) != std::string::npos)) out += char(b);
    else {
      snprintf(buf, sizeof buf, "%%%02X", b);
      out += buf;
    }
  }
  return out;
}

// Into a buffer of exactly the counted length and the spare (so a store past
// it is caught under ASan), on random bytes, bytes that all stay and bytes
// that are all escaped.
TEST(UrlKernel, EncodeMatchesPlainDefinitionAndItsCountedLength) {
  std::mt19937 rng(7);
  for (size_t n = 0; n < 300; ++n) {
    const std::vector<uint8_t> inputs[] = {RandomBytes(rng, n), std::vector<uint8_t>(n, 'a'),
                                           std::vector<uint8_t>(n, 0xFF)};
    for (const auto& in : inputs)
      for (int options = 0; options < 4; ++options) {
        const uint64_t length = UrlEncodedLength(in.data(), n, options);
        std::vector<uint8_t> out(length + kUrlEncodeSpare);
        size_t m = UrlEncode(in.data(), n, options, out.data());
        ASSERT_EQ(std::string(out.begin(), out.begin() + m), PlainUrlEncode(in, options)) << n << " " << options;
        ASSERT_EQ(m, length);
      }
  }
}

TEST(UrlKernel, DecodeInvertsEncodeForMatchingOptions) {
  std::mt19937 rng(11);
  for (size_t n = 0; n < 300; ++n) {
    auto in = RandomBytes(rng, n);
    for (int options : {0, 1}) {
      std::vector<uint8_t> enc(3 * n + 1), dec(3 * n + 1);
      size_t m = UrlEncode(in.data(), n, options, enc.data());
      size_t k = UrlDecode(enc.data(), m, options & 1, dec.data());
      ASSERT_EQ(std::vector<uint8_t>(dec.begin(), dec.begin() + k), in) << n << " " << options;
    }
  }
}

TEST(UrlKernel, TrailingPercentReadsNothingPastTheEnd) {
  // Each case decodes from a buffer that ends exactly at the input's end.
  struct Case {
    std::string in, out;
  } cases[] = {{"%", std::string(1, '\0')}, {"%4", "@"}, {"a%", std::string("a\0", 2)}, {"%41%", std::string("A\0", 2)}};
  for (const auto& c : cases) {
    std::vector<uint8_t> in(c.in.begin(), c.in.end()), out(in.size());
    size_t k = UrlDecode(in.data(), in.size(), false, out.data());
    EXPECT_EQ(std::string(out.begin(), out.begin() + k), c.out) << c.in;
  }
}

TEST(HexKernel, DecodeOfEncodeIsIdentityAndPairsStrictly) {
  std::mt19937 rng(3);
  for (size_t n = 0; n < 300; ++n) {
    auto in = RandomBytes(rng, n);
    std::vector<uint8_t> enc(2 * n), dec(n);
    HexEncode(in.data(), n, enc.data());
    ASSERT_EQ(std::string(enc.begin(), enc.end()), HexOf(std::string(in.begin(), in.end())));
    HexDecode(enc.data(), 2 * n, dec.data());
    ASSERT_EQ(dec, in);
  }
}
}  // namespace
