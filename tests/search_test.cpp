// Byte search and counting: the eight methods end to end through the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/method_cases.h"

namespace {


// Checks three byte-level search methods through ExpectValueResults. Each case gives a method
// name, its arguments and the integer it must return. InStrBytesQZT and InStrByteRangeQZT return a
// 1-based position or 0, and CountOccurancesQZT returns a count. Strings are read as raw bytes, so
// Bytes and Text build inputs whose exact bytes matter, and null or empty arguments give 0.
TEST(SearchMethods, InStrBytesFindsTheFirstByteOfTheSet) {
  // The result is the position of the earliest target byte that appears anywhere in find, not of
  // find as a substring: in "hello" with "ol" the "l" at 3 comes before the "o" at 5.
  ExpectValueResults({
      {"InStrBytesQZT", {"hello", "ol"}, 3},
      {"InStrBytesQZT", {"hello", "lo"}, 3},
      {"InStrBytesQZT", {"hello", "o"}, 5},
      {"InStrBytesQZT", {"hello", "xyz"}, 0},
      {"InStrBytesQZT", {"hello", "h"}, 1},
      {"InStrBytesQZT", {"", "a"}, 0},
      {"InStrBytesQZT", {nullptr, "a"}, 0},
      {"InStrBytesQZT", {"abc", ""}, 0},
      {"InStrBytesQZT", {"abc", nullptr}, 0},
      {"InStrBytesQZT", {Bytes("610062"), Bytes("00")}, 2},  // NUL is a byte like any other
      {"InStrBytesQZT", {Bytes("41FF"), Bytes("FF")}, 2},
      // Raw bytes whatever the encoding: "é" in UTF-16 is E9 00.
      {"InStrBytesQZT", {Text("aé", "utf16"), Bytes("E9")}, 3},
      {"InStrBytesQZT", {"aé", Bytes("A9")}, 3},
  });
}

TEST(SearchMethods, InStrByteRangeReadsBytesUnsignedWithoutFindAndSignedWithIt) {
  // Arguments after the target are inclusive low and high bounds. A string or null in the second
  // slot is find, and its presence switches byte reading from unsigned to signed, so E9 is 233 and
  // falls in 128..255 without find but not with it. A low above the high matches nothing.
  ExpectValueResults({
      {"InStrByteRangeQZT", {"abc1", 48, 57}, 4},
      {"InStrByteRangeQZT", {"abc", 48, 57}, 0},
      {"InStrByteRangeQZT", {"abc", 99, 97}, 0},  // reversed range
      {"InStrByteRangeQZT", {"abc", 99, 99}, 3},
      {"InStrByteRangeQZT", {Bytes("61E9"), 128, 255}, 2},
      {"InStrByteRangeQZT", {Bytes("61E9"), -128, -1}, 0},
      {"InStrByteRangeQZT", {Bytes("61E9"), Bytes(""), 128, 255}, 0},
      {"InStrByteRangeQZT", {Bytes("61E9"), Bytes(""), -128, -1}, 2},
      {"InStrByteRangeQZT", {Bytes("61E9"), nullptr, -23, -23}, 2},  // E9 read signed is -23
      {"InStrByteRangeQZT", {"a-b", "-", 48, 57}, 2},
      {"InStrByteRangeQZT", {"a-b", "", 97, 97}, 1},
      {"InStrByteRangeQZT", {"a-b", "b", 200, 100}, 3},  // only find matches
      // Bounds are not clamped to a byte.
      {"InStrByteRangeQZT", {"abc", INT64_MIN, INT64_MAX}, 1},
      {"InStrByteRangeQZT", {"abc", 256, INT64_MAX}, 0},
      {"InStrByteRangeQZT", {Bytes("0080"), INT64_MIN, -1}, 0},
      {"InStrByteRangeQZT", {Bytes("0080"), "", INT64_MIN, -1}, 2},
      {"InStrByteRangeQZT", {"", 0, 255}, 0},
      {"InStrByteRangeQZT", {nullptr, "a", 0, 255}, 0},
  });
}

TEST(SearchMethods, InStrByteRangeWithSeveralRangesTakesTheEarliestPosition) {
  // Bounds come in pairs, and 1, 0 is an empty pair that holds a slot. The answer is the smallest
  // position reached by any range or by find: in 414243E9 with find "C", the "C" at 3 wins over E9
  // at 4.
  ExpectValueResults({
      // Two ranges: digits late, letters early, in either order.
      {"InStrByteRangeQZT", {"xxx7a", 48, 57, 97, 97}, 4},
      {"InStrByteRangeQZT", {"xxx7a", 97, 97, 48, 57}, 4},
      {"InStrByteRangeQZT", {"xxxa7", 48, 57, 97, 97}, 4},
      {"InStrByteRangeQZT", {"xxxa7", 97, 97, 48, 57}, 4},
      {"InStrByteRangeQZT", {"xxxx", 48, 57, 97, 97}, 0},
      {"InStrByteRangeQZT", {"..Z.9", 48, 57, 1, 0, 65, 90}, 3},
      {"InStrByteRangeQZT", {"..Z.9", 65, 90, 1, 0, 48, 57}, 3},
      {"InStrByteRangeQZT", {"......", 48, 57, 1, 0, 65, 90}, 0},
      {"InStrByteRangeQZT", {Bytes("41E9"), 1, 0, 200, 255, 0, 0}, 2},
      // With find: ranges read signed, find compared as bytes.
      {"InStrByteRangeQZT", {Bytes("41E9"), "", 1, 0, -30, -20}, 2},
      {"InStrByteRangeQZT", {Bytes("41E9"), "", 1, 0, 200, 255}, 0},
      {"InStrByteRangeQZT", {"x;y5", ";", 48, 57, 1, 0}, 2},
      {"InStrByteRangeQZT", {"xy5;", ";", 1, 0, 48, 57}, 3},
      {"InStrByteRangeQZT", {Bytes("414243E9"), "C", 1, 0, 1, 0, -128, -1}, 3},
      {"InStrByteRangeQZT", {Bytes("414243E9"), "", 1, 0, 1, 0, -128, -1}, 4},
      {"InStrByteRangeQZT", {Bytes("414243E9"), Bytes("E9"), 1, 0, 1, 0, 1, 0}, 4},
  });
}

TEST(SearchMethods, CountOccurancesCountsWithoutOverlap) {
  // After a match the scan resumes past its end, so "aaaaa" with "aa" counts at 1 and 3, and
  // "abababa" with "aba" counts at 1 and 5. In 00 41 00 00 41 00 00, the pair 0000 matches at 3
  // and 6.
  ExpectValueResults({
      {"CountOccurancesQZT", {"abcabc", "abc"}, 2},
      {"CountOccurancesQZT", {"aaaa", "aa"}, 2},
      {"CountOccurancesQZT", {"aaaaa", "aa"}, 2},
      {"CountOccurancesQZT", {"aaa", "a"}, 3},
      {"CountOccurancesQZT", {"abababa", "aba"}, 2},
      {"CountOccurancesQZT", {"abc", "abc"}, 1},
      {"CountOccurancesQZT", {"abc", "bc"}, 1},
      {"CountOccurancesQZT", {"abc", ""}, 0},
      {"CountOccurancesQZT", {"abc", nullptr}, 0},
      {"CountOccurancesQZT", {nullptr, "a"}, 0},
      {"CountOccurancesQZT", {"", ""}, 0},
      {"CountOccurancesQZT", {"a", "ab"}, 0},
      {"CountOccurancesQZT", {Bytes("00410000410000"), Bytes("0000")}, 2},
      {"CountOccurancesQZT", {Bytes("000000"), Bytes("0000")}, 1},
      // Bytes, not characters: "é" in UTF-8 holds the byte A9 once.
      {"CountOccurancesQZT", {"ééé", Bytes("A9C3")}, 2},
  });
}

TEST(SearchMethods, AllocationFailureSweep) {
  // Each sweep is traced with the method name and dumped arguments, so a failure names its call.
  // The range calls cover one, two and three pairs, with and without find.
  const std::pair<const char*, json> calls[] = {
      {"InStrBytesQZT", {"hello", "ol"}},
      {"InStrByteRangeQZT", {"abc1", 48, 57}},
      {"InStrByteRangeQZT", {"abc1", 48, 57, 1, 0}},
      {"InStrByteRangeQZT", {"abc1", 48, 57, 1, 0, 1, 0}},
      {"InStrByteRangeQZT", {"a-b", "-", 48, 57}},
      {"InStrByteRangeQZT", {"a-b", "-", 48, 57, 1, 0}},
      {"InStrByteRangeQZT", {"a-b", "-", 48, 57, 1, 0, 1, 0}},
      {"CountOccurancesQZT", {"abcabc", "abc"}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
