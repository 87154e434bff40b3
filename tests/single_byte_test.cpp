// ISO 8859-1 and Windows-1252: the four registered methods end to end through
// the host.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/hex_of.h"
#include "tests/method_cases.h"

namespace {

// Checks the two single-byte encoders and the two decoders through ExpectStringResults, each case
// giving a method, its arguments, the expected result bytes in hex and the expected encoding tag.
// Encoding drops any character its table lacks, and decoding yields UTF-8. A round-trip test and
// an allocation sweep follow.
TEST(SingleByteMethods, EncodeTable) {
  // U+20AC has the byte 80 in Windows-1252 but no byte in ISO 8859-1. U+1F600 has a byte in
  // neither table, so both leave "ab" wherever they are dropped.
  const json euro = "a\u20ACb";
  const json beyondBMP = "a\U0001F600b";
  // Outputs below 0x80 expect the tag 0x600, outputs with a higher byte expect 0xFFFF, and empty
  // output expects 0.
  const std::vector<StringResultCase> cases = {
      {"EncodingToISO8859QZT", {"Grüße"}, "4772FCDF65", 0xFFFF},
      {"EncodingToCP1252QZT", {"Grüße"}, "4772FCDF65", 0xFFFF},
      {"EncodingToISO8859QZT", {"abc"}, HexOf("abc"), 0x600},
      {"EncodingToCP1252QZT", {"abc"}, HexOf("abc"), 0x600},
      // Short texts convert like longer ones.
      {"EncodingToISO8859QZT", {"ab"}, HexOf("ab"), 0x600},
      {"EncodingToCP1252QZT", {"\u00E9"}, "E9", 0xFFFF},
      {"EncodingToISO8859QZT", {euro}, HexOf("ab"), 0x600},
      {"EncodingToCP1252QZT", {euro}, "618062", 0xFFFF},
      {"EncodingToCP1252QZT", {"\u201C\u2122\u0178\u017E"}, "93999F9E", 0xFFFF},
      {"EncodingToISO8859QZT", {"a\u0081"}, "6181", 0xFFFF},
      {"EncodingToCP1252QZT", {"a\u0081b"}, HexOf("ab"), 0x600},
      {"EncodingToISO8859QZT", {beyondBMP}, HexOf("ab"), 0x600},
      {"EncodingToCP1252QZT", {beyondBMP}, HexOf("ab"), 0x600},
      {"EncodingToISO8859QZT", {"\u4E2D\u6587"}, "", 0},  // nothing representable
      // U+0000 is the byte 0x00 with both tables, though Windows-1252 has
      // five more zero entries.
      {"EncodingToCP1252QZT", {{{"hex", "610062"}, {"enc", "ascii"}}}, "610062", 0x600},
      {"EncodingToISO8859QZT", {{{"text", "é€"}, {"enc", "utf16"}}}, "E9", 0xFFFF},
      {"EncodingToCP1252QZT", {{{"text", "é€"}, {"enc", "cp1252"}}}, "E980", 0xFFFF},
      {"EncodingToISO8859QZT", {""}, "", 0},
      {"EncodingToCP1252QZT", {nullptr}, "", 0},
  };
  ExpectStringResults(cases);
}

TEST(SingleByteMethods, DecodeTable) {
  // Every non-empty decode is expected to carry this tag.
  const int utf8 = 0x08000100;
  // Byte 80 tells the tables apart: ISO 8859-1 maps it to U+0080, which is C2 80 in UTF-8, while
  // Windows-1252 maps it to the euro sign, E2 82 AC.
  const std::vector<StringResultCase> cases = {
      {"DecodingFromISO8859QZT", {{{"hex", "E9"}}}, "C3A9", utf8},
      {"DecodingFromCP1252QZT", {{{"hex", "E9"}}}, "C3A9", utf8},
      {"DecodingFromISO8859QZT", {{{"hex", "80"}}}, "C280", utf8},
      {"DecodingFromCP1252QZT", {{{"hex", "80"}}}, "E282AC", utf8},
      {"DecodingFromCP1252QZT", {{{"hex", "41819D42"}}}, "41000042", utf8},  // undefined bytes give U+0000
      {"DecodingFromCP1252QZT", {{{"hex", "939F"}}}, "E2809CC5B8", utf8},
      {"DecodingFromISO8859QZT", {"abc"}, HexOf("abc"), utf8},
      // Raw bytes whatever the tag: the UTF-8 bytes of "é" are two characters.
      {"DecodingFromISO8859QZT", {"é"}, "C383C2A9", utf8},
      {"DecodingFromISO8859QZT", {{{"hex", ""}}}, "", 0},
      {"DecodingFromISO8859QZT", {""}, "", 0},
      {"DecodingFromCP1252QZT", {nullptr}, "", 0},
  };
  ExpectStringResults(cases);
}

// Encoding the decoding of bytes gives them back: every byte with ISO 8859-1,
// every defined byte with Windows-1252.
TEST(SingleByteMethods, DecodeThenEncodeGivesTheBytesBack) {
  std::string all, defined;
  for (int b = 1; b < 256; ++b) {
    all += static_cast<char>(b);
    // These five bytes are undefined in Windows-1252 and decode to U+0000, which encodes back as
    // 00, so they cannot round-trip.
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) defined += static_cast<char>(b);
  }
  const std::pair<std::string, std::string> sets[] = {{"ISO8859", all}, {"CP1252", defined}};
  for (const auto& [set, bytes] : sets) {
    json decoded = Call("DecodingFrom" + set + "QZT", {{{"hex", HexOf(bytes)}}});
    // The decoder's result bytes go back in as hex tagged utf8, the encoding the decoder produced.
    json encoded = Call("EncodingTo" + set + "QZT", {{{"hex", ResultHex(decoded)}, {"enc", "utf8"}}});
    EXPECT_EQ(ResultHex(encoded), HexOf(bytes)) << set;
  }
}

TEST(SingleByteMethods, AllocationFailureSweep) {
  // The last call passes 6000 hex digits, which is 3000 bytes of 88.
  const std::pair<const char*, json> calls[] = {
      {"EncodingToISO8859QZT", {"Grüße"}},
      {"EncodingToCP1252QZT", {"a\u20ACb"}},
      {"EncodingToCP1252QZT", {"abc"}},
      {"DecodingFromISO8859QZT", {{{"hex", "41E9"}}}},
      {"DecodingFromCP1252QZT", {{{"hex", std::string(3000 * 2, '8')}}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
