// UTF-8 repair: CheckUTF8QZT end to end through the host.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/method_cases.h"

namespace {

// The "enc" value that every non-empty repaired result must carry. It is compared as the JSON text
// of the number.
const char* const kUtf8Enc = "134217984";

// One repair: the data, the placeholder, and the bytes expected back.
struct RepairCase {
  const char* name;
  json data;         // the string argument
  // Written in place of each invalid byte. An empty or nil placeholder drops the byte instead.
  json placeholder;
  const char* hex;   // expected result bytes, "" for the empty string
};

// Each byte of a bad sequence is replaced on its own. C0 80 gives two placeholders, a cut-off F0
// 9F 98 three, and E1 80 41 two followed by 'A'. Latin-1 data is checked as its bytes, so the lone
// E9 of "café" is invalid.
TEST(Utf8Method, RepairsStringsByteByByte) {
  const RepairCase cases[] = {
      {"valid text with NUL and 4-byte sequence", {{"hex", "41004300F09F9880"}}, "?", "41004300F09F9880"},
      {"overlong NUL", {{"hex", "C080"}}, "?", "3F3F"},
      {"encoded surrogate", {{"hex", "EDA080"}}, "?", "3F3F3F"},
      {"above U+10FFFF", {{"hex", "F4908080"}}, "?", "3F3F3F3F"},
      {"largest code point", {{"hex", "F48FBFBF"}}, "?", "F48FBFBF"},
      {"lead F5", {{"hex", "F5"}}, "?", "3F"},
      {"stray continuation", {{"hex", "80"}}, "?", "3F"},
      {"lead, good continuation, then A", {{"hex", "E18041"}}, "?", "3F3F41"},
      {"cut off by the end", {{"hex", "41F09F98"}}, "?", "413F3F3F"},
      {"overlong three-byte", {{"hex", "E09FBF"}}, "?", "3F3F3F"},
      {"Latin-1 cafe", {{"hex", "636166E9"}, {"enc", "latin1"}}, "?", "6361663F"},
      {"UTF-8 cafe", "caf\xC3\xA9", "?", "636166C3A9"},
      {"empty placeholder drops bytes", {{"hex", "41FF42"}}, "", "4142"},
      {"nil placeholder drops bytes", {{"hex", "41FF42"}}, nullptr, "4142"},
      {"every byte invalid, empty placeholder", {{"hex", "FFFE"}}, "", ""},
      {"multi-character placeholder", {{"hex", "41FF42"}}, "[?]", "415B3F5D42"},
      {"non-ASCII placeholder", {{"hex", "FF"}}, "\xEF\xBF\xBD", "EFBFBD"},
      {"UTF-16 placeholder", {{"hex", "41C0"}}, {{"text", "\xC2\xBF"}, {"enc", "utf16"}}, "41C2BF"},
      {"placeholder with NUL", {{"hex", "FF41"}}, {{"hex", "2A002B"}, {"enc", "utf8"}}, "2A41"},
      {"empty data", {{"hex", ""}}, "?", ""},
      {"nil data", nullptr, "?", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("CheckUTF8QZT", {c.data, c.placeholder});
    EXPECT_EQ(ResultHex(out), c.hex);
    // A repair never raises, whatever bytes come in.
    EXPECT_TRUE(out["exception"].is_null());
    // An empty result has no "enc" to compare.
    if (*c.hex) {
      EXPECT_EQ(out["result"]["enc"].dump(), kUtf8Enc);
    }
  }
}

// The same bytes given as a pointer and size, a memory block or a string repair alike. The pointer
// form reads only `size` bytes, so a sequence cut by it is invalid. A size of zero or below, or a
// null pointer, gives an empty result.
TEST(Utf8Method, PointerAndMemoryBlockOverloadsUseTheSameWorker) {
  struct Case {
    const char* name;
    json args;
    const char* hex;
  };
  const Case cases[] = {
      {"pointer", {{{"ptr", "41C0E282AC"}}, 5, "?"}, "413FE282AC"},
      {"pointer, size shorter than the buffer", {{{"ptr", "41E282AC"}}, 3, "?"}, "413F3F"},
      {"pointer, size 0", {{{"ptr", "41"}}, 0, "?"}, ""},
      {"pointer, negative size", {{{"ptr", "41"}}, -1, "?"}, ""},
      {"null pointer", {nullptr, 5, "?"}, ""},
      {"memory block", {{{"mb", "41C0E282AC"}}, "?"}, "413FE282AC"},
      {"empty memory block", {{{"mb", ""}}, "?"}, ""},
      {"nil memory block", {nullptr, "?"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("CheckUTF8QZT", c.args);
    EXPECT_EQ(ResultHex(out), c.hex);
    EXPECT_TRUE(out["exception"].is_null());
  }
}

TEST(Utf8Method, RepairLongerThanItsInput) {
  // 3000 bad bytes with a 4-byte placeholder add 9000 bytes beyond the input.
  const std::string bad(6000, 'F');
  const json out = Call("CheckUTF8QZT", {{{"hex", bad}}, "[??]"});
  std::string want;
  for (int i = 0; i < 3000; ++i) want += "5B3F3F5D";
  EXPECT_EQ(ResultHex(out), want);
}

// Small inputs whose repair would pass what a host string holds: the count
// comes first, so the call raises with the exact size and builds nothing of it.
TEST(Utf8Method, RepairPastWhatAHostStringHoldsRaisesItsSize) {
  // The placeholder is 2200000 bytes, so 1000 bad bytes need 1000 x 2200000 = 2200000000 bytes.
  // Mixed with 300000 good bytes, 976 bad ones need 2147200000 + 300000 = 2147500000. A valid
  // four-byte sequence, 976 C0 and one FF need 4 + 977 x 2200000 = 2149400004.
  const std::string placeholder(2200000, 'x');
  std::string ffs, bad, good;
  for (int i = 0; i < 1000; ++i) ffs += "FF";
  for (int i = 0; i < 976; ++i) bad += "C0";  // 976 x 2200000 = 2147200000 bytes, 283647 short of the limit
  for (int i = 0; i < 300000; ++i) good += "41";
  ExpectRaises({
      {"CheckUTF8QZT", {{{"hex", ffs}}, placeholder}, "OutOfMemoryException",
       "Failed to allocate 2200000000 bytes of memory."},
      {"CheckUTF8QZT", {{{"mb", ffs}}, placeholder}, "OutOfMemoryException",
       "Failed to allocate 2200000000 bytes of memory."},
      {"CheckUTF8QZT", {{{"ptr", ffs}}, 1000, placeholder}, "OutOfMemoryException",
       "Failed to allocate 2200000000 bytes of memory."},
      // Good bytes count once, each bad one as the placeholder's length.
      {"CheckUTF8QZT", {{{"hex", bad + good}}, placeholder}, "OutOfMemoryException",
       "Failed to allocate 2147500000 bytes of memory."},
      {"CheckUTF8QZT", {{{"hex", "F09F9880" + bad + "FF"}}, placeholder}, "OutOfMemoryException",
       "Failed to allocate 2149400004 bytes of memory."},
  });
}

// The placeholder is read in UTF-8 only when a byte needs it; one the host
// cannot convert raises then, and never passes for an empty placeholder.
TEST(Utf8Method, PlaceholderThatCannotBeReadRaises) {
  // Each placeholder that cannot be converted raises once the data holds an invalid byte, from a
  // string or a memory block. Valid data comes back unchanged with no exception, because the
  // placeholder is never read.
  std::vector<RaisingCase> cases;
  for (const json& placeholder : NotConvertibleTexts()) {
    for (const json& data : {json{{"hex", "41FF"}}, json{{"mb", "C0"}}})
      cases.push_back({"CheckUTF8QZT", {data, placeholder}, "RuntimeException",
                       "The text could not be converted to UTF-8."});
    const json valid = Call("CheckUTF8QZT", {{{"hex", "41E282AC"}}, placeholder});
    EXPECT_EQ(ResultHex(valid), "41E282AC");
    EXPECT_EQ(valid["exception"], nullptr);
  }
  ExpectRaises(cases);
}

// The sweeps cover an ASCII, a UTF-16 and a multi-byte placeholder, and each of the three byte
// sources.
TEST(Utf8Method, SurvivesAllocationFailures) {
  ExpectAllocationSweep("CheckUTF8QZT", {{{"hex", "41C0E282AC"}}, "?"});
  ExpectAllocationSweep("CheckUTF8QZT", {{{"hex", "41C0E282AC"}}, {{"text", "\xC2\xBF"}, {"enc", "utf16"}}});
  ExpectAllocationSweep("CheckUTF8QZT", {{{"hex", "41C0"}}, "\xEF\xBF\xBD"});
  ExpectAllocationSweep("CheckUTF8QZT", {{{"mb", "C0E282AC"}}, "?"});
  ExpectAllocationSweep("CheckUTF8QZT", {{{"ptr", "E282AC"}}, 3, "?"});
}

}  // namespace
