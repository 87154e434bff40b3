// Quoted-printable: the registered methods end to end through the host.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/hex_of.h"
#include "tests/harness.h"
#include "tests/kernels/quoted_printable_shared.h"
#include "tests/method_cases.h"

namespace {

TEST(QuotedPrintableMethods, EncodeAndDecodeTable) {
  // Long input wraps with a soft break "=\r\n": 100 letters become 70, a break and 30. With a
  // length of 6, each line carries four letters before its break. A trailing space is written as
  // "=20". Null and empty input give the empty string with code 0. In decoding, a CRLF becomes LF
  // and a bad escape such as "=G1" gives the empty string.
  const std::vector<StringResultCase> cases = {
      {"EncodingToQuotedPrintableQZT", {"a=b"}, HexOf("a=3Db"), 0x600},
      {"EncodingToQuotedPrintableQZT", {"Grüße"}, HexOf("Gr=C3=BC=C3=9Fe"), 0x600},
      {"EncodingToQuotedPrintableQZT", {{{"text", "é"}, {"enc", "latin1"}}}, HexOf("=E9"), 0x600},  // raw bytes
      {"EncodingToQuotedPrintableQZT", {std::string(100, 'a')},
       HexOf(std::string(70, 'a') + "=\r\n" + std::string(30, 'a')), 0x600},
      {"EncodingToQuotedPrintableQZT", {"abcdefghij", 6}, HexOf("abcd=\r\nefgh=\r\nij"), 0x600},
      {"EncodingToQuotedPrintableQZT", {"a \r\nb", 72}, HexOf("a=20\r\nb=\r\n"), 0x600},
      {"EncodingToQuotedPrintableQZT", {"abc "}, HexOf("abc=20"), 0x600},
      {"EncodingToQuotedPrintableQZT", {""}, "", 0},
      {"EncodingToQuotedPrintableQZT", {nullptr}, "", 0},
      {"EncodingToQuotedPrintableQZT", {nullptr, 10}, "", 0},
      {"DecodingFromQuotedPrintableQZT", {"=41=42"}, HexOf("AB"), 0x600},
      {"DecodingFromQuotedPrintableQZT", {"caf=C3=A9=\r\n au lait"}, HexOf("caf\xC3\xA9 au lait"), 0xFFFF},
      {"DecodingFromQuotedPrintableQZT", {"=E9"}, "E9", 0xFFFF},
      {"DecodingFromQuotedPrintableQZT", {"line1\r\nline2"}, HexOf("line1\nline2"), 0x600},
      {"DecodingFromQuotedPrintableQZT", {"=G1"}, "", 0},
      {"DecodingFromQuotedPrintableQZT", {""}, "", 0},
      {"DecodingFromQuotedPrintableQZT", {nullptr}, "", 0},
  };
  // Each case must also raise nothing, the bad escape included.
  ExpectStringResults(cases);
}

TEST(QuotedPrintableMethods, RoundTripThroughTheHost) {
  const std::string hex = "00 09 20 0D 0A 0D 3D 41 7E 7F 80 C3 A9 FF 20";
  std::string bytes;
  // Each step of 3 takes two hex digits and skips the space after them.
  for (size_t i = 0; i < hex.size(); i += 3) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // Lengths 3 and 8 force many soft breaks; 72 leaves few.
  for (const int lineLen : {3, 8, 72}) {
    json encoded = Call("EncodingToQuotedPrintableQZT", {{{"hex", HexOf(bytes)}}, lineLen});
    // The encoded bytes go back as raw hex tagged ascii, so the host does not convert them first.
    json decoded = Call("DecodingFromQuotedPrintableQZT", {{{"hex", ResultHex(encoded)}, {"enc", "ascii"}}});
    // Decoding turns CRLF into LF, so the round trip matches the input only after
    // NormaliseLineBreaks.
    EXPECT_EQ(ResultHex(decoded), HexOf(NormaliseLineBreaks(bytes))) << lineLen;
  }
}

TEST(QuotedPrintableMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"EncodingToQuotedPrintableQZT", {"a \r\nb=c é"}},
      {"EncodingToQuotedPrintableQZT", {{{"hex", std::string(2000 * 2, 'F')}}, 10}},  // outgrows its reserve
      {"DecodingFromQuotedPrintableQZT", {"a=3D=\r\nb=E9"}},
      {"DecodingFromQuotedPrintableQZT", {std::string(3000, 'x')}},
  };
  // Each call runs through ExpectAllocationSweep in turn, with its name and arguments in the
  // trace.
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
