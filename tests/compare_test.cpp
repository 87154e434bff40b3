// Comparison by bytes and by characters: the two methods end to end, and
// that both are a consistent order once empty and nil strings take part.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/method_cases.h"

namespace {

struct CompareCase {
  json a, b;
  int64_t bytes;       // StrCompBytesQZT
  int64_t characters;  // StrCompCharactersQZT
};

TEST(CompareMethods, BytesAndCharactersTable) {
  const CompareCase cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "abd", -1, -1},
      {"abd", "abc", 1, 1},
      {"ab", "abc", -1, -1},
      {"abc", "ab", 1, 1},
      {"A", "a", -1, -1},  // no case folding
      {Bytes("E9"), Bytes("65"), 1, 1},  // bytes are unsigned
      {Bytes("61E9"), Bytes("617F"), 1, 1},
      // Same text, different encodings: the bytes differ, the characters not.
      {Text("abc", "utf16"), "abc", -1, 0},
      {"abc", Text("abc", "utf16"), 1, 0},
      {Text("é", "latin1"), "é", 1, 0},
      {Text("é", "latin1"), "z", 1, 1},
      {"é", Text("z", "latin1"), 1, 1},
      {Text("Ā", "utf16"), Text("ÿ", "latin1"), -1, 1},  // code point order, not byte order
      {Text("é", "utf32"), Text("é", "utf16"), 1, 0},
      {Text("é", "utf16"), Text("é", "utf16"), 0, 0},
      {Bytes("00", "utf8"), Bytes("", "utf8"), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.dump() + " vs " + c.b.dump());
    json bytes = Call("StrCompBytesQZT", {c.a, c.b});
    EXPECT_EQ(bytes["result"], c.bytes);
    json chars = Call("StrCompCharactersQZT", {c.a, c.b});
    EXPECT_EQ(chars["result"], c.characters);
    EXPECT_EQ(bytes["exception"], nullptr);
    EXPECT_EQ(chars["exception"], nullptr);
  }
}

// Two empty strings are equal and an empty string is less than any other,
// nil or not, in either position and whatever the encodings.
TEST(CompareMethods, EmptyAndNilStringsSortFirstAndEqualEachOther) {
  const json empties[] = {nullptr, "", Bytes(""), Bytes("", "utf16"), Bytes("", "latin1")};
  const json others[] = {"a", Bytes("00"), Text("abc", "utf16"), Bytes("FF", "latin1")};
  for (const char* method : {"StrCompBytesQZT", "StrCompCharactersQZT"}) {
    for (const json& e : empties) {
      for (const json& f : empties) {
        SCOPED_TRACE(std::string(method) + " " + e.dump() + " vs " + f.dump());
        EXPECT_EQ(Call(method, {e, f})["result"], 0);
      }
      for (const json& o : others) {
        SCOPED_TRACE(std::string(method) + " " + e.dump() + " vs " + o.dump());
        EXPECT_EQ(Call(method, {e, o})["result"], -1);
        EXPECT_EQ(Call(method, {o, e})["result"], 1);
      }
    }
  }
}

// Sorting with the comparison must be possible: on a mixed set of strings the
// results are antisymmetric and transitive.
TEST(CompareMethods, IsAConsistentOrderOnAMixedSet) {
  const json values[] = {nullptr, Bytes(""), "", "a", "ab", "b", Bytes("00"), Bytes("E9"),
                         Text("é", "latin1"), "é", Text("a", "utf16"), Text("ab", "utf32")};
  const size_t n = std::size(values);
  for (const char* method : {"StrCompBytesQZT", "StrCompCharactersQZT"}) {
    std::vector<std::vector<int64_t>> r(n, std::vector<int64_t>(n));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) r[i][j] = Call(method, {values[i], values[j]})["result"].get<int64_t>();
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        SCOPED_TRACE(std::string(method) + " " + values[i].dump() + " vs " + values[j].dump());
        EXPECT_EQ(r[i][j], -r[j][i]);
        for (size_t k = 0; k < n; ++k)
          if (r[i][j] <= 0 && r[j][k] <= 0) {
            EXPECT_LE(r[i][k], 0) << "via " << values[k].dump();
          }
      }
  }
}

// Strings of different encodings are read as UTF-8: one the host cannot
// convert raises, on either side. Strings of one encoding, and every byte
// comparison, read no text and answer.
TEST(CompareMethods, TextThatCannotBeConvertedRaisesWhereItIsRead) {
  const char* const notUtf8 = "The text could not be converted to UTF-8.";
  const std::vector<json> texts = NotConvertibleTexts();
  const json &badUtf8 = texts[0], &loneSurrogate = texts[1], &pastLast = texts[2], &notAscii = texts[3];
  ExpectRaises({
      {"StrCompCharactersQZT", {badUtf8, Text("é", "latin1")}, "RuntimeException", notUtf8},
      {"StrCompCharactersQZT", {Text("é", "latin1"), badUtf8}, "RuntimeException", notUtf8},
      {"StrCompCharactersQZT", {loneSurrogate, "a"}, "RuntimeException", notUtf8},
      {"StrCompCharactersQZT", {"a", pastLast}, "RuntimeException", notUtf8},
      {"StrCompCharactersQZT", {notAscii, "a"}, "RuntimeException", notUtf8},
  });
  const CompareCase sameEncoding[] = {
      {badUtf8, Bytes("61FF63", "utf8"), -1, -1},
      {loneSurrogate, loneSurrogate, 0, 0},
      {notAscii, Bytes("61E8", "ascii"), 1, 1},
  };
  for (const auto& c : sameEncoding) {
    SCOPED_TRACE(c.a.dump() + " vs " + c.b.dump());
    const json bytes = Call("StrCompBytesQZT", {c.a, c.b}), chars = Call("StrCompCharactersQZT", {c.a, c.b});
    EXPECT_EQ(bytes["result"], c.bytes);
    EXPECT_EQ(chars["result"], c.characters);
    EXPECT_EQ(bytes["exception"], nullptr);
    EXPECT_EQ(chars["exception"], nullptr);
  }
  EXPECT_EQ(Call("StrCompBytesQZT", {badUtf8, Text("é", "latin1")})["result"], -1);  // 0x61 against 0xE9
}

TEST(CompareMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"StrCompBytesQZT", {"abc", "abd"}},
      {"StrCompCharactersQZT", {"abc", "abd"}},
      {"StrCompCharactersQZT", {Text("é", "latin1"), Text("é", "utf16")}},
      {"StrCompCharactersQZT", {Bytes("E9"), "é"}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
