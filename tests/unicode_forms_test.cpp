// Unicode forms and byte-order marks: the four methods through the host, on
// old and new host versions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/method_cases.h"
#include "tests/qzt_process.h"

namespace {

constexpr int kUTF8 = 0x08000100;
constexpr int kUTF16 = 0x0100;

// Runs batch lines through a `qzt` process with its own host switches (a host
// version, hidden entry points) and returns one answer per line.
std::vector<json> BatchOnHost(const std::string& switches, const std::vector<json>& lines) {
  const std::string command = switches + " batch";
  const QztRun run = RunQzt(command, JsonLines(lines));
  EXPECT_EQ(run.status, 0) << command << ": " << run.err;
  std::vector<json> answers = run.Answers();
  EXPECT_EQ(answers.size(), lines.size()) << command;
  answers.resize(lines.size());
  for (const auto& answer : answers) {
    EXPECT_EQ(answer["live"], 0) << answer.dump();
    EXPECT_EQ(answer["faults"], json::array()) << answer.dump();
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
  }
  return answers;
}

TEST(UnicodeFormsMethods, DetectReadsTheStoredBytes) {
  const struct {
    json arg;
    int kind;
  } cases[] = {
      {{{"hex", "FFFE000041"}}, 7},
      {{{"hex", "FFFE4100"}}, 4},
      {{{"hex", "FFFE"}, {"enc", "utf16"}}, 4},
      {{{"hex", "EFBBBF"}, {"enc", "utf8"}}, 1},
      {{{"hex", "EFBB"}}, 0},
      {{{"hex", "0000FEFF"}}, 6},
      {{{"hex", "0000FE"}}, 0},
      {{{"hex", ""}}, 0},
      {nullptr, 0},
      {"plain text", 0},
      // Text the host converts keeps its mark in its bytes.
      {{{"text", "\uFEFFab"}, {"enc", "utf8"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg.dump());
    json out = Call("DetectUnicodeMarkersQZT", json::array({c.arg}));
    EXPECT_EQ(out["result"], c.kind);
    EXPECT_EQ(out["exception"], nullptr);
  }
}

// Every kind on hosts before and after the thresholds for building UTF-16
// (2012.0) and UTF-32 (2013.0) text, and on a host that does not tell its
// version. Marks come back as UTF-8 text.
TEST(UnicodeFormsMethods, MarksOnOldAndNewHosts) {
  const struct {
    int64_t kind;
    std::string hex;  // "" for the empty string
  } common[] = {
      {1, "EFBBBF"}, {2, "EFBBBF"}, {3, "EFBFBE"}, {4, "EFBBBF"}, {5, "EFBBBF"}, {7, "EFBBBF"},
      {0, ""},       {8, ""},       {-1, ""},      {4294967297LL, ""},  // not kind 1
  };
  for (const std::string& host :
       {std::string("--host-version 2011.5"), std::string("--host-version 2012.5"),
        std::string("--host-version 2013.0"), std::string("--host-version 2024.0"), std::string("--no-host-version")}) {
    SCOPED_TRACE(host);
    std::vector<json> lines;
    for (const auto& c : common) lines.push_back({{"call", "GetUnicodeMarkersQZT"}, {"args", {c.kind}}});
    lines.push_back({{"call", "GetUnicodeMarkersQZT"}, {"args", {6}}});
    const auto answers = BatchOnHost(host, lines);
    for (size_t i = 0; i < std::size(common); ++i) {
      SCOPED_TRACE(common[i].kind);
      const json& result = answers[i]["result"];
      EXPECT_EQ(answers[i]["exception"], nullptr);
      if (common[i].hex.empty()) {
        EXPECT_EQ(result, nullptr);
      } else {
        ASSERT_TRUE(result.is_object());
        EXPECT_EQ(result["hex"], common[i].hex);
        EXPECT_EQ(result["enc"], kUTF8);
      }
    }
    // 0xFFFE0000 is no code point: older hosts get U+FFFD from the plugin;
    // newer ones convert it themselves.
    const json& six = answers.back()["result"];
    if (host.find("2011") != std::string::npos || host.find("2012") != std::string::npos ||
        host.find("no-host") != std::string::npos) {
      ASSERT_TRUE(six.is_object());
      EXPECT_EQ(six["hex"], "EFBFBD");
    } else {
      EXPECT_TRUE(six.is_null() || six["hex"] == "EFBFBD") << six.dump();
    }
  }
}

TEST(UnicodeFormsMethods, DetectFindsTheMarkThatGetMakes) {
  for (int64_t kind : {1, 2, 4, 5, 7}) {
    SCOPED_TRACE(kind);
    json mark = Call("GetUnicodeMarkersQZT", {kind});
    json again = Call("DetectUnicodeMarkersQZT", {{{"hex", ResultHex(mark)}, {"enc", "utf8"}}});
    EXPECT_EQ(again["result"], 1);  // every mark comes back as UTF-8 text
  }
}

TEST(UnicodeFormsMethods, ConversionsByTheHost) {
  const struct {
    const char* name;
    json arg;
    std::string hex;  // "" for the empty string
    int enc;
  } cases[] = {
      {"UnicodeStringQZT", "é", "E900", kUTF16},
      {"UnicodeStringQZT", "a😀", "61003DD800DE", kUTF16},
      {"UnicodeStringQZT", {{"text", "é"}, {"enc", "latin1"}}, "E900", kUTF16},
      {"UnicodeStringQZT", nullptr, "", 0},
      {"NativeStringQZT", {{"text", "é"}, {"enc", "latin1"}}, "C3A9", kUTF8},
      {"NativeStringQZT", {{"text", "a😀"}, {"enc", "utf16"}}, "61F09F9880", kUTF8},
      {"NativeStringQZT", {{"hex", "8E"}, {"enc", "macroman"}}, "C3A9", kUTF8},
      {"NativeStringQZT", nullptr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arg.dump());
    json out = Call(c.name, json::array({c.arg}));
    EXPECT_EQ(out["exception"], nullptr);
    EXPECT_EQ(ResultHex(out), c.hex);
    if (!c.hex.empty()) {
      EXPECT_EQ(out["result"]["enc"], c.enc);
    }
  }
}

TEST(UnicodeFormsMethods, HostWithoutConversionRaises) {
  const std::vector<json> lines = {
      {{"call", "UnicodeStringQZT"}, {"args", {"é"}}},
      {{"call", "NativeStringQZT"}, {"args", {{{"text", "é"}, {"enc", "latin1"}}}}},
      {{"call", "GetUnicodeMarkersQZT"}, {"args", {4}}},
      {{"call", "GetUnicodeMarkersQZT"}, {"args", {7}}},
      {{"call", "GetUnicodeMarkersQZT"}, {"args", {1}}},  // UTF-8 is built without converting
  };
  const auto answers = BatchOnHost("--hide REALConvertString", lines);
  const char* const forms[] = {"UTF-16", "UTF-8", "UTF-8", "UTF-8"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i].dump());
    EXPECT_EQ(answers[i]["exception"],
              json({{"class", "RuntimeException"},
                    {"message", std::string("The text could not be converted to ") + forms[i] + "."},
                    {"errorNumber", 0}}));
    EXPECT_EQ(answers[i]["live"], 0);
  }
  ASSERT_TRUE(answers[4]["result"].is_object());
  EXPECT_EQ(answers[4]["result"]["hex"], "EFBBBF");
}

// The host converts; what it will not convert raises, naming the form asked
// for, and never comes back as nil.
TEST(UnicodeFormsMethods, TextTheHostWillNotConvertRaises) {
  std::vector<RaisingCase> cases;
  for (const json& bad : NotConvertibleTexts()) {
    cases.push_back({"UnicodeStringQZT", {bad}, "RuntimeException", "The text could not be converted to UTF-16."});
    cases.push_back({"NativeStringQZT", {bad}, "RuntimeException", "The text could not be converted to UTF-8."});
  }
  ExpectRaises(cases);
  // The marks are looked at as bytes: nothing to convert.
  EXPECT_EQ(Call("DetectUnicodeMarkersQZT", {{{"hex", "FFFE00D8"}, {"enc", "utf16"}}})["result"], 4);
}

TEST(UnicodeFormsMethods, EmptyResultsAreNil) {
  for (const char* name : {"UnicodeStringQZT", "NativeStringQZT"}) {
    for (const json& arg : {json(""), json{{"hex", ""}, {"enc", "utf16"}}, json{{"hex", ""}}, json(nullptr)}) {
      SCOPED_TRACE(std::string(name) + " " + arg.dump());
      const json out = Call(name, json::array({arg}));
      EXPECT_EQ(out["result"], nullptr);
      EXPECT_EQ(out["exception"], nullptr);
    }
  }
}

TEST(UnicodeFormsMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"UnicodeStringQZT", {"a😀"}},
      {"NativeStringQZT", {{{"text", "é"}, {"enc", "latin1"}}}},
      {"DetectUnicodeMarkersQZT", {{{"hex", "FFFE0000"}}}},
      {"GetUnicodeMarkersQZT", {1}},
      {"GetUnicodeMarkersQZT", {3}},
      {"GetUnicodeMarkersQZT", {7}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
