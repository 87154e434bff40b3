// URL and hexadecimal encoding: the registered methods end to end through the
// host.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/hex_of.h"
#include "tests/method_cases.h"

namespace {

// Each row gives a method, its arguments, the expected result as hex and a closing number. For
// encoding, options 0 and 3 write space as %20 and keep '+', option 1 writes space as '+' and '+'
// as %2B, and option 2 escapes both. Bytes of a latin1 text are escaped as they are held, so é
// becomes %E9.
TEST(UrlMethods, EncodeAndDecodeTable) {
  // In decoding, only options 1 and 3 turn '+' into a space. Each '%' takes the next two
  // characters, a non-hex character counting as 0 and a missing one at the end as 0. So "%%41"
  // gives 04 then '1' (31), and "100%" ends in 00.
  ExpectStringResults({
      {"EncodingToURLQZT", {"a b+c"}, HexOf("a%20b+c"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 0}, HexOf("a%20b+c"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 1}, HexOf("a+b%2Bc"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 2}, HexOf("a%20b%2Bc"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 3}, HexOf("a%20b+c"), 0x600},
      {"EncodingToURLQZT", {"a b+c", 5}, HexOf("a+b%2Bc"), 0x600},  // only the low two bits count
      {"EncodingToURLQZT", {{{"hex", "C3A900"}}}, HexOf("%C3%A9%00"), 0x600},
      {"EncodingToURLQZT", {"~!*-.@_'()/:"}, HexOf("%7E!*-.@_%27%28%29%2F%3A"), 0x600},
      {"EncodingToURLQZT", {{{"hex", "7F"}}}, HexOf("%7F"), 0x600},
      {"EncodingToURLQZT", {"é"}, HexOf("%C3%A9"), 0x600},  // bytes of the UTF-8 string
      {"EncodingToURLQZT", {{{"text", "é"}, {"enc", "latin1"}}}, HexOf("%E9"), 0x600},
      {"EncodingToURLQZT", {""}, "", 0},
      {"EncodingToURLQZT", {nullptr}, "", 0},
      {"EncodingToURLQZT", {nullptr, 1}, "", 0},
      {"DecodingFromURLQZT", {"a+b"}, HexOf("a+b"), 0x600},
      {"DecodingFromURLQZT", {"a+b", 2}, HexOf("a+b"), 0x600},
      {"DecodingFromURLQZT", {"a+b", 1}, HexOf("a b"), 0x600},
      {"DecodingFromURLQZT", {"a+b", 3}, HexOf("a b"), 0x600},
      {"DecodingFromURLQZT", {"%41%62"}, HexOf("Ab"), 0x600},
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

// Encoding and then decoding with the same options must give back every byte, including NUL,
// space, '+', '%', '~' and bytes above 0x7F.
TEST(UrlMethods, RoundTripThroughTheHost) {
  // The spaces only group the bytes for reading; the loop below drops them.
  const std::string bytes = "00 01 20 2B 25 7E C3 A9 FF 41";
  std::string hex;
  for (char ch : bytes)
    if (ch != ' ') hex += ch;
  // Options 0 and 1 cover both ways of writing space and '+'.
  for (int options : {0, 1}) {
    json encoded = Call("EncodingToURLQZT", {{{"hex", hex}}, options});
    // The encoded result goes back as raw bytes, so decoding sees exactly what encoding wrote.
    json decoded = Call("DecodingFromURLQZT", {{{"hex", ResultHex(encoded)}}, options});
    EXPECT_EQ(ResultHex(decoded), hex) << options;
  }
}

// Hex decoding reads pairs of characters, a non-hex character counting as 0 and an odd last digit
// dropped. So "41 42" gives 41, then 04 from " 4", and "ZZG11G" gives 00 01 10.
TEST(HexMethods, EncodeAndDecodeTable) {
  ExpectStringResults({
      {"EncodingToHexQZT", {"Hello"}, HexOf("48656C6C6F"), 0x600},
      {"EncodingToHexQZT", {{{"hex", "00FF"}}}, HexOf("00FF"), 0x600},
      {"EncodingToHexQZT", {{{"text", "é"}, {"enc", "utf16"}}}, HexOf("E900"), 0x600},  // raw bytes, any tag
      {"EncodingToHexQZT", {""}, "", 0},
      {"EncodingToHexQZT", {nullptr}, "", 0},
      {"DecodingFromHexQZT", {"48656C6C6F"}, HexOf("Hello"), 0x600},
      {"DecodingFromHexQZT", {"48656c6c6f"}, HexOf("Hello"), 0x600},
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

// The 5000-character string gives a result far larger than the other inputs, and the utf16 call
// takes its text as a tagged string rather than raw bytes.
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
    // The trace names the method and its arguments, so a failure inside the sweep points at its
    // call.
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
