// String distances: the registered methods end to end with strings held in
// different encodings, against the plain references of the kernel tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bytes/distances.h"
#include "host/alloc_hooks.h"
#include "tests/harness.h"
#include "tests/kernels/distance_shared.h"
#include "tests/method_cases.h"

using namespace qzt;

namespace {

struct HostCase {
  json a, b;
  double jaroWinkler, edit;
};

TEST(DistanceMethods, CodePointsWhateverTheEncoding) {
  const json eLatin1 = {{"text", "é"}, {"enc", "latin1"}};
  const HostCase cases[] = {
      {"MARTHA", "MARHTA", 0.03888888888888886, 1.0 / 6},
      {"kitten", {{"text", "sitting"}, {"enc", "utf16"}}, 0.25396825396825395, 0.5},
      {"é", eLatin1, 0.0, 0.0},
      {eLatin1, {{"text", "é"}, {"enc", "utf32"}}, 0.0, 0.0},
      {{{"hex", "E9"}, {"enc", "macroman"}}, "é", 1.0, 1.0},  // 0xE9 is "È" in Mac Roman
      {{{"hex", "8E"}, {"enc", "unknown"}}, "é", 0.0, 0.0},   // raw bytes read as Mac Roman
      {{{"text", "a😀b"}, {"enc", "utf16"}}, "a😀c", 0.1777777777777778, 1.0 / 3},
      // A leading byte-order mark is neither counted nor compared.
      {{{"hex", "FFFE41004200"}, {"enc", "utf16"}}, "AB", 0.0, 0.0},
      {{{"hex", "EFBBBF4142"}, {"enc", "utf8"}}, "AB", 0.0, 0.0},
      // Two empty strings are equal, nil or not, whatever their encodings.
      {nullptr, nullptr, 0.0, 0.0},
      {nullptr, {{"hex", ""}, {"enc", "utf16"}}, 0.0, 0.0},
      {{{"hex", ""}}, "", 0.0, 0.0},
      {nullptr, "a", 1.0, 1.0},
      {"a", {{"hex", ""}}, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.dump() + " / " + c.b.dump());
    json jw = Call("JaroWinklerDistanceQZT", {c.a, c.b});
    json ed = Call("LevenshteinDistanceQZT", {c.a, c.b});
    EXPECT_EQ(jw["exception"], nullptr);
    EXPECT_EQ(ed["exception"], nullptr);
    EXPECT_DOUBLE_EQ(jw["result"].get<double>(), c.jaroWinkler);
    EXPECT_DOUBLE_EQ(ed["result"].get<double>(), c.edit);
  }
}

TEST(DistanceMethods, AgreeWithPlainReferencesAcrossEncodings) {
  std::mt19937 rng(77);
  const char* wide[] = {"utf8", "utf16", "utf32"};
  const char* narrow[] = {"utf8", "utf16", "utf32", "latin1", "cp1252"};
  for (int round = 0; round < 60; ++round) {
    const bool latin1Only = round % 2 == 0;
    const std::u32string a = RandomText(rng, 25, latin1Only), b = RandomText(rng, 25, latin1Only);
    auto arg = [&](const std::u32string& s) {
      const char* e = latin1Only ? narrow[rng() % std::size(narrow)] : wide[rng() % std::size(wide)];
      return json{{"text", Utf8(s)}, {"enc", e}};
    };
    const json args = {arg(a), arg(b)};
    SCOPED_TRACE(args.dump());
    // Results come back with 17 significant digits, so they compare exactly.
    EXPECT_EQ(Call("JaroWinklerDistanceQZT", args)["result"].get<double>(), PlainJaroWinklerDistance(a, b));
    EXPECT_EQ(Call("LevenshteinDistanceQZT", args)["result"].get<double>(), PlainEditDistance(a, b));
  }
}

// Both read code points; a string the host cannot give as UTF-32 raises, on
// either side, and never counts as an empty one.
TEST(DistanceMethods, TextThatCannotBeConvertedRaises) {
  std::vector<RaisingCase> cases;
  for (const json& bad : NotConvertibleTexts())
    for (const char* name : {"JaroWinklerDistanceQZT", "LevenshteinDistanceQZT"})
      for (const json& args : {json{bad, "axb"}, json{"axb", bad}})
        cases.push_back({name, args, "RuntimeException", "The text could not be converted to UTF-32."});
  ExpectRaises(cases);
}

TEST(DistanceMethods, LongStringsNeedLittleMemory) {
  // Ten thousand code points each: the whole matrix would be about 800 MB.
  std::string a, b;
  for (int i = 0; i < 5000; ++i) a += "ab", b += "ba";
  json out = Call("LevenshteinDistanceQZT", {a, b});
  EXPECT_EQ(out["exception"], nullptr);
  EXPECT_EQ(out["result"].get<double>(), 1.0 / (10000.0 / 2.0));  // drop the first, append it
}

TEST(DistanceMethods, AllocationFailureSweep) {
  const json jaroWinkler[] = {
      {"DIXON", "DICKSONX"},
      {{{"text", "aé😀"}, {"enc", "utf16"}}, {{"text", "é"}, {"enc", "latin1"}}},
      {"", "abc"},
      {std::string(100, 'a'), std::string(90, 'a') + "b"},  // long enough for the index
  };
  for (const auto& args : jaroWinkler) ExpectAllocationSweep("JaroWinklerDistanceQZT", args);
  const json edit[] = {
      {"kitten", "sitting"},
      {{{"text", "aé😀"}, {"enc", "utf32"}}, {{"hex", "8E41"}, {"enc", "unknown"}}},
  };
  for (const auto& args : edit) ExpectAllocationSweep("LevenshteinDistanceQZT", args);
}

// The messages of every failed working buffer, allocation by allocation.
std::set<std::string> OutOfMemoryMessages(const std::string& name, const json& args) {
  std::set<std::string> messages;
  const int allocs = Call(name, args)["allocs"].get<int>();
  for (int k = 1; k <= allocs; ++k) {
    json out = Batch({{"call", name}, {"args", args}, {"failAlloc", k}});
    EXPECT_EQ(out["live"], 0);
    if (out["exception"].is_object()) {
      EXPECT_EQ(out["exception"]["class"], "OutOfMemoryException");
      messages.insert(out["exception"]["message"].get<std::string>());
    }
  }
  return messages;
}

TEST(DistanceMethods, OutOfMemoryNamesTheBytesOfTheFailedBuffer) {
  if (!qzthost::AllocHooksEnabled()) GTEST_SKIP() << "allocation failure cannot be injected in this build";
  // Match flags: one byte per code point of each string.
  const auto jw = OutOfMemoryMessages("JaroWinklerDistanceQZT", {"DIXON", "DICKSONX"});
  EXPECT_TRUE(jw.count("Failed to allocate 5 bytes of memory.")) << json(jw).dump();
  EXPECT_TRUE(jw.count("Failed to allocate 8 bytes of memory.")) << json(jw).dump();
  // The edit distance's working memory for a shorter string of up to 64 code points.
  const auto ed = OutOfMemoryMessages("LevenshteinDistanceQZT", {"kitten", "sitting"});
  const std::string expected = "Failed to allocate " + std::to_string(EditDistanceWorkBytes(6, 7)) + " bytes of memory.";
  EXPECT_TRUE(ed.count(expected)) << json(ed).dump();
}

}  // namespace
