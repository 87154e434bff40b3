// URL and hexadecimal encoding: kernels against plain definitions, and the
// registered methods end to end through the host.
#include <random>
#include <string>
#include <vector>

#include "encodings/hex.h"
#include "encodings/url.h"
#include "tests/method_cases.h"

using namespace qzt;

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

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
    ASSERT_EQ(std::string(enc.begin(), enc.end()), Hex(std::string(in.begin(), in.end())));
    HexDecode(enc.data(), 2 * n, dec.data());
    ASSERT_EQ(dec, in);
  }
}

TEST(UrlMethods, EncodeAndDecodeTable) {
  ExpectStringResults({
      {"EncodingToURLQZT", {"a b+c"}, Hex("a%20b+c"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 0}, Hex("a%20b+c"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 1}, Hex("a+b%2Bc"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 2}, Hex("a%20b%2Bc"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 3}, Hex("a%20b+c"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 5}, Hex("a+b%2Bc"), 0x600},  // only the low two bits count
      {"EncodingToURLQZT", {{{"hex", "C3A900"}}}, Hex("%C3%A9%00"), 0x600},
      {"EncodingToURLQZT", {"~!*-.@_'()/:"}, Hex("%7E!*-.@_%27%28%29%2F%3A"), 0x600},
      {"EncodingToURLQZT", {{{"hex", "7F"}}}, Hex("%7F"), 0x600},
      {"EncodingToURLQZT", {"é"}, Hex("%C3%A9"), 0x600},  // bytes of the UTF-8 string
      {"EncodingToURLQZT", {{{"text", "é"}, {"enc", "latin1"}}}, Hex("%E9"), 0x600},
      {"EncodingToURLQZT", {""}, "", 0},
      {"EncodingToURLQZT", {nullptr}, "", 0},
      {"EncodingToURLQZT", {nullptr, 1}, "", 0},
      {"DecodingFromURLQZT", {"a+b"}, Hex("a+b"), 0x600},
      {"DecodingFromURLQZT", {"a+b", 2}, Hex("a+b"), 0x600},
      {"DecodingFromURLQZT", {"a+b", 1}, Hex("a b"), 0x600},
      {"DecodingFromURLQZT", {"a+b", 3}, Hex("a b"), 0x600},
      {"DecodingFromURLQZT", {"%41%62"}, Hex("Ab"), 0x600},
      {"DecodingFromURLQZT", {"%e9"}, "E9", 0xFFFF},
      {"DecodingFromURLQZT", {"%E9"}, "E9", 0xFFFF},
      {"DecodingFromURLQZT", {"%%41"}, "0431", 0x600},
      {"DecodingFromURLQZT", {"%G1%4x%zz"}, "014000", 0x600},
      {"DecodingFromURLQZT", {"100%"}, "31303000", 0x600},
      {"DecodingFromURLQZT", {"%4"}, "40", 0x600},
      {"DecodingFromURLQZT", {{{"hex", "E9"}, {"enc", "utf8"}}}, "E9", 0xFFFF},
      {"DecodingFromURLQZT", {""}, "", 0},
      {"DecodingFromURLQZT", {nullptr, 1}, "", 0},
  });
}

TEST(UrlMethods, RoundTripThroughTheHost) {
  const std::string bytes = "00 01 20 2B 25 7E C3 A9 FF 41";
  std::string hex;
  for (char ch : bytes)
    if (ch != ' ') hex += ch;
  for (int options : {0, 1}) {
    json encoded = Call("EncodingToURLQZT", {{{"hex", hex}}, options});
    json decoded = Call("DecodingFromURLQZT", {{{"hex", ResultHex(encoded)}}, options});
    EXPECT_EQ(ResultHex(decoded), hex) << options;
  }
}

TEST(HexMethods, EncodeAndDecodeTable) {
  ExpectStringResults({
      {"EncodingToHexQZT", {"Hello"}, Hex("48656C6C6F"), 0x600},
      {"EncodingToHexQZT", {{{"hex", "00FF"}}}, Hex("00FF"), 0x600},
      {"EncodingToHexQZT", {{{"text", "é"}, {"enc", "utf16"}}}, Hex("E900"), 0x600},  // raw bytes, any tag
      {"EncodingToHexQZT", {""}, "", 0},
      {"EncodingToHexQZT", {nullptr}, "", 0},
      {"DecodingFromHexQZT", {"48656C6C6F"}, Hex("Hello"), 0x600},
      {"DecodingFromHexQZT", {"48656c6c6f"}, Hex("Hello"), 0x600},
      {"DecodingFromHexQZT", {"414"}, "41", 0x600},
      {"DecodingFromHexQZT", {"4"}, "", 0},
      {"DecodingFromHexQZT", {""}, "", 0},
      {"DecodingFromHexQZT", {nullptr}, "", 0},
      {"DecodingFromHexQZT", {"41 42"}, "4104", 0x600},
      {"DecodingFromHexQZT", {"ZZG11G"}, "000110", 0x600},
      {"DecodingFromHexQZT", {"C3A9ff"}, "C3A9FF", 0xFFFF},
      // Read as ASCII text: a UTF-16 string of digits decodes like its text.
      {"DecodingFromHexQZT", {{{"text", "4142"}, {"enc", "utf16"}}}, "4142", 0x600},
  });
}

TEST(UrlHexMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"EncodingToURLQZT", {"a b+c é", 1}},
      {"EncodingToURLQZT", {std::string(5000, 'x')}},
      {"DecodingFromURLQZT", {"%41+%E9", 1}},
      {"EncodingToHexQZT", {{{"hex", "00FF10"}}}},
      {"DecodingFromHexQZT", {"48656C6C6F"}},
      {"DecodingFromHexQZT", {{{"text", "4142"}, {"enc", "utf16"}}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
