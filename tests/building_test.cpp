// Building strings: the building methods end to end through the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/alloc_hooks.h"
#include "tests/method_cases.h"

namespace {

// The count is in bytes, not characters. The content repeats and the last copy is cut wherever the
// count ends, so 3 bytes of "é" (C3 A9) give C3 A9 C3, a split character. A count of zero or below
// gives the empty result with tag 0. Nil content and empty UTF-8 content both fill with zero
// bytes: the empty one keeps the tag of the UTF-8 rows, while nil takes the tag that the raw-byte
// rows get.
TEST(BuildingMethods, CreateStringRepeatsTheContentInItsEncoding) {
  ExpectStringResults({
      {"CreateStringQZT", {5, "ab"}, "6162616261", 0x08000100},
      {"CreateStringQZT", {4, "ab"}, "61626162", 0x08000100},
      {"CreateStringQZT", {1, "ab"}, "61", 0x08000100},
      {"CreateStringQZT", {0, "ab"}, "", 0},
      {"CreateStringQZT", {-3, "ab"}, "", 0},
      {"CreateStringQZT", {INT64_MIN, "ab"}, "", 0},
      {"CreateStringQZT", {3, "é"}, "C3A9C3", 0x08000100},  // cut at a byte boundary
      {"CreateStringQZT", {2, Text("é", "latin1")}, "E9E9", 0x201},
      {"CreateStringQZT", {3, Text("ab", "latin1")}, "616261", 0x600},
      {"CreateStringQZT", {3, Bytes("", "utf8")}, "000000", 0x08000100},
      {"CreateStringQZT", {3, nullptr}, "000000", 0x600},
      {"CreateStringQZT", {4, Bytes("00")}, "00000000", 0x600},
      {"CreateStringQZT", {5, Bytes("0041")}, "0041004100", 0x600},
  });
}

// A length past what a host string holds raises with that length, before
// anything of that size is allocated.
TEST(BuildingMethods, LengthBeyondWhatAHostStringHoldsRaisesItsSize) {
  // Every length lies past 0x7FFFFFFF. The message repeats the requested count in decimal, for
  // example "Failed to allocate 2147483648 bytes of memory." for 0x80000000. Both methods, in both
  // of their forms, must fail this way.
  std::vector<RaisingCase> cases;
  for (int64_t length : {int64_t(0x80000000), int64_t(3000000000), INT64_MAX}) {
    const std::string message = "Failed to allocate " + std::to_string(length) + " bytes of memory.";
    cases.push_back({"CreateStringQZT", {length, "ab"}, "OutOfMemoryException", message});
    cases.push_back({"CreateStringQZT", {length, nullptr}, "OutOfMemoryException", message});
    cases.push_back({"RandomBytesStringQZT", {length, false}, "OutOfMemoryException", message});
    cases.push_back({"RandomBytesStringQZT", {length, true}, "OutOfMemoryException", message});
  }
  ExpectRaises(cases);
}

TEST(BuildingMethods, RandomBytesHaveTheLengthAndRangeAsked) {
  // Zero, negative and INT64_MIN lengths give a nil result rather than an empty string, in both
  // the binary and the printable form.
  for (int64_t length : {int64_t(0), int64_t(-1), INT64_MIN})
    for (bool ascii : {false, true}) EXPECT_EQ(Call("RandomBytesStringQZT", {length, ascii})["result"], nullptr);

  // With one argument the binary form is used: 1000 bytes come back as 2000 hex digits, and a
  // second draw must give different bytes.
  json binary = Call("RandomBytesStringQZT", {1000});
  EXPECT_EQ(ResultHex(binary).size(), 2000u);
  EXPECT_EQ(binary["result"]["enc"], 0xFFFF);  // 1000 random bytes all below 0x80: odds 2^-1000
  EXPECT_NE(ResultHex(binary), ResultHex(Call("RandomBytesStringQZT", {1000})));

  // The printable form: 20000 bytes, every one in 0x20 .. 0x7F, and every one
  // of the 96 values drawn (a value missing has odds below e^-200).
  json ascii = Call("RandomBytesStringQZT", {20000, true});
  EXPECT_EQ(ascii["result"]["enc"], 0x600);
  const std::string hex = ResultHex(ascii);
  ASSERT_EQ(hex.size(), 40000u);
  std::set<int> values;
  // Each pair of hex digits is parsed back into the byte it stands for, so the set collects the
  // distinct byte values drawn.
  for (size_t i = 0; i < hex.size(); i += 2) values.insert(std::stoi(hex.substr(i, 2), nullptr, 16));
  // 96 distinct values, with 0x20 the smallest and 0x7F the largest, means every value from 0x20
  // to 0x7F inclusive came up at least once.
  EXPECT_EQ(values.size(), 96u);
  EXPECT_EQ(*values.begin(), 0x20);
  EXPECT_EQ(*values.rbegin(), 0x7F);
}

TEST(BuildingMethods, ConcatJoinsRawBytesOfEveryOverload) {
  // Up to six arguments are joined. Nil and empty arguments add nothing, and when every argument
  // is empty the result is empty with tag 0.
  ExpectStringResults({
      {"ConcatBinaryStringsQZT", {"ab", "cd"}, "61626364", 0x600},
      {"ConcatBinaryStringsQZT", {"ab", "", "cd"}, "61626364", 0x600},
      {"ConcatBinaryStringsQZT", {"a", "b", "c", "d"}, "61626364", 0x600},
      {"ConcatBinaryStringsQZT", {"a", nullptr, "c", nullptr, "e"}, "616365", 0x600},
      {"ConcatBinaryStringsQZT", {"a", "b", "c", "d", "e", "f"}, "616263646566", 0x600},
      {"ConcatBinaryStringsQZT", {nullptr, nullptr, nullptr, nullptr, nullptr, "f"}, "66", 0x600},
      {"ConcatBinaryStringsQZT", {Bytes("0000"), Bytes("00")}, "000000", 0x600},
      // Encodings are ignored: UTF-8 then UTF-16 bytes, tagged raw.
      {"ConcatBinaryStringsQZT", {"é", Text("é", "utf16")}, "C3A9E900", 0xFFFF},
      {"ConcatBinaryStringsQZT", {"", ""}, "", 0},
      {"ConcatBinaryStringsQZT", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, "", 0},
  });
}

// The replacement defaults to "." (2E). Only bytes from 0x20 to 0x7F are kept, so 7F stays while
// 1F, 80, FF and 00 are replaced. Each byte of a UTF-8 "é" is replaced on its own. The replacement
// argument is cut to its low 8 bits, so 0x141 gives 0x41, "A".
TEST(BuildingMethods, ReplaceNonPrintableKeepsEveryPrintableByte) {
  ExpectStringResults({
      {"ReplaceNonPrintableCharactersQZT", {"a\tb"}, "612E62", 0x600},
      {"ReplaceNonPrintableCharactersQZT", {"a\tb", 63}, "613F62", 0x600},
      {"ReplaceNonPrintableCharactersQZT", {"é"}, "2E2E", 0x600},
      {"ReplaceNonPrintableCharactersQZT", {Bytes("1F207E7F80FF00")}, "2E207E7F2E2E2E", 0x600},
      {"ReplaceNonPrintableCharactersQZT", {"\r\n", 0x141}, "4141", 0x600},  // the low 8 bits
      {"ReplaceNonPrintableCharactersQZT", {"", 63}, "", 0},
      {"ReplaceNonPrintableCharactersQZT", {nullptr}, "", 0},
  });
}

// Mode -2 stands for the call without a mode. Modes 3 and -1 reject even "abc". Mode 0 accepts the
// tab that modes 1 and 2 reject. Mode 2 accepts bytes above 0x7F, such as the E9 of 61E9. A nil
// string is ASCII under every mode, while an empty non-nil string is ASCII under none.
TEST(BuildingMethods, IsASCIIUnderEachMode) {
  struct Case {
    json s;
    int64_t mode;  // -2: the one-argument overload
    bool expected;
  } cases[] = {
      {"abc", -2, true},       {"abc", 0, true},        {"abc", 1, true},         {"abc", 2, true},
      {"abc", 3, false},       {"abc", -1, false},      {Bytes("61E9"), -2, false}, {Bytes("61E9"), 2, true},
      {"a\tb", 0, true},       {"a\tb", 1, false},      {"a\tb", 2, false},       {"é", 0, false},
      {"é", 1, false},         {"é", 2, true},          {Bytes("7F"), 1, true},   {Bytes("20"), 1, true},
      {Bytes("1F"), 2, false}, {nullptr, -2, true},     {nullptr, 0, true},       {nullptr, 1, true},
      {nullptr, 2, true},      {nullptr, 3, true},      {Bytes(""), -2, false},   {Bytes(""), 0, false},
      {Bytes(""), 2, false},   {Bytes(""), 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s.dump() + " mode " + std::to_string(c.mode));
    json out = Call("IsASCIIStringQZT", c.mode == -2 ? json::array({c.s}) : json::array({c.s, c.mode}));
    EXPECT_EQ(out["result"], c.expected);
    EXPECT_EQ(out["exception"], nullptr);
  }
}

// These calls cover every overload of ConcatBinaryStringsQZT, from two to six arguments, and both
// overloads of IsASCIIStringQZT.
TEST(BuildingMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"CreateStringQZT", {5, "ab"}},
      {"CreateStringQZT", {3, nullptr}},
      {"ConcatBinaryStringsQZT", {"ab", "cd"}},
      {"ConcatBinaryStringsQZT", {"a", "b", "c"}},
      {"ConcatBinaryStringsQZT", {"a", "b", "c", "d"}},
      {"ConcatBinaryStringsQZT", {"a", "b", "c", "d", "e"}},
      {"ConcatBinaryStringsQZT", {"a", "b", "c", "d", "e", Bytes("E9")}},
      {"ReplaceNonPrintableCharactersQZT", {"a\tb"}},
      {"IsASCIIStringQZT", {"abc"}},
      {"IsASCIIStringQZT", {"abc", 1}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

// Random results differ from call to call, so the general sweep's "same
// result" cannot apply: each call must give 64 bytes of the asked range or
// raise "OutOfMemoryException", and leak nothing.
TEST(BuildingMethods, RandomBytesAllocationFailureSweep) {
  if (!qzthost::AllocHooksEnabled()) GTEST_SKIP() << "allocation failure cannot be injected in this build";
  for (bool ascii : {false, true}) {
    // k names the allocation that is made to fail, counting from the first. The loop ends once the
    // call makes fewer than k allocations, because the failure was then never reached and every
    // allocation point has been tried.
    for (int64_t k = 1;; ++k) {
      SCOPED_TRACE("ascii " + std::to_string(ascii) + " failAlloc " + std::to_string(k));
      const json out = Batch({{"call", "RandomBytesStringQZT"}, {"args", {64, ascii}}, {"failAlloc", k}});
      ASSERT_FALSE(out.contains("error")) << out.dump();
      // No host object may be left alive after the call, whether it answered or raised.
      EXPECT_EQ(out["live"], 0);
      EXPECT_EQ(out["faults"], json::array());
      // Either 64 random bytes, or the failure raised; never fewer bytes, never nil alone.
      if (!out["exception"].is_null()) {
        EXPECT_EQ(out["exception"]["class"], "OutOfMemoryException") << out.dump();
      } else {
        ASSERT_TRUE(out["result"].is_object()) << out.dump();
        const std::string hex = ResultHex(out);
        EXPECT_EQ(hex.size(), 128u);
        if (ascii) {
          EXPECT_EQ(out["result"]["enc"], 0x600);
          for (size_t i = 0; i < hex.size(); i += 2) {
            const int b = std::stoi(hex.substr(i, 2), nullptr, 16);
            EXPECT_TRUE(b >= 0x20 && b <= 0x7F) << b;
          }
        }
      }
      if (out["allocs"].get<int64_t>() < k) break;
      // A sweep that keeps finding allocations past the hundredth stops the test instead of
      // looping forever.
      ASSERT_LT(k, 100) << "the sweep did not end";
    }
  }
}

}  // namespace
