// The qzt binary's process-wide switches, run as a host program would run it:
// --locale (the process locale set before the plugin loads), --threads (batch
// lines called from several threads at once) and --short-blocks; and what
// `qzt info` reads from the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/alloc_hooks.h"
#include "tests/harness.h"
#include "tests/qzt_process.h"

namespace {

QztRun Qzt(const std::string& arguments, const std::vector<json>& lines) { return RunQzt(arguments, JsonLines(lines)); }

// Lines whose answers hold numbers formatted by the plugin and doubles
// written by the host.
std::vector<json> NumberLines() {
  return {
      {{"call", "StrQZT"}, {"args", {1.5}}},
      {{"call", "StrQZT"}, {"args", {-1234567.125}}},
      {{"call", "StrQZT"}, {"args", {0.001}}},
      {{"call", "ScientificStrQZT"}, {"args", {1234.5678, 2}}},
      {{"call", "ScientificStrQZT"}, {"args", {-0.000123, 3}}},
      {{"call", "JaroWinklerDistanceQZT"}, {"args", {"MARTHA", "MARHTA"}}},
  };
}

// --- --locale -------------------------------------------------------------------

class QztLocale : public ::testing::TestWithParam<const char*> {};

// The run goes through under the locale: the host's own side (its batch
// answers, its reading of arguments and defaults) keeps a decimal point.
TEST_P(QztLocale, TheHostRunsUnderTheLocale) {
  const QztRun r = Qzt(std::string("--locale ") + GetParam() + " batch", NumberLines());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto answers = r.Answers();
  ASSERT_EQ(answers.size(), NumberLines().size()) << r.out;
  for (const json& a : answers) {
    EXPECT_FALSE(a.contains("error")) << a.dump();
    EXPECT_EQ(a["exception"], nullptr) << a.dump();
    EXPECT_EQ(a["live"], 0);
    EXPECT_EQ(a["faults"], json::array());
  }
  // A double answer written by the host.
  EXPECT_TRUE(answers.back()["result"].is_number_float()) << r.out;
  EXPECT_NE(r.out.find("\"result\": 0.038888888888888862,"), std::string::npos) << r.out;
  // A double given on the command line reads the same.
  const QztRun call = Qzt(std::string("--locale ") + GetParam() + " call StrQZT 2.25", {});
  EXPECT_EQ(call.status, 0) << call.err;
}

// The plugin formats numbers the same under every locale: StrQZT(1.5) is
// "1.50" as in the C locale, never "1,50". (Needs the plugin's
// locale-independent formatting, issue 13 item 5.)
TEST_P(QztLocale, NumberFormattingIgnoresTheLocale) {
  const QztRun c = Qzt("batch", NumberLines());
  const QztRun r = Qzt(std::string("--locale ") + GetParam() + " batch", NumberLines());
  ASSERT_EQ(c.status, 0) << c.err;
  ASSERT_EQ(r.status, 0) << r.err;
  const auto inC = c.Answers(), inLocale = r.Answers();
  ASSERT_EQ(inC.size(), NumberLines().size());
  ASSERT_EQ(inLocale.size(), inC.size());
  EXPECT_EQ(ResultText(inC[0]), "1.50");
  EXPECT_EQ(ResultText(inLocale[0]), "1.50");
  for (size_t i = 0; i < inC.size(); ++i) {
    EXPECT_EQ(inLocale[i]["result"], inC[i]["result"]) << NumberLines()[i].dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, QztLocale, ::testing::ValuesIn(DecimalCommaLocales()),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, 5);
                         });

TEST(QztLocaleSwitch, ALocaleNotInstalledFailsTheWholeRun) {
  const QztRun r = Qzt("--locale xx_NOPE.UTF-8 batch", {{{"call", "StrQZT"}, {"args", {1.5}}}});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("xx_NOPE.UTF-8"), std::string::npos) << r.err;
  EXPECT_NE(Qzt("--locale", {}).status, 0);  // and one without a name
  // "C" is always there.
  EXPECT_EQ(Qzt("--locale C batch", {{{"call", "StrQZT"}, {"args", {1.5}}}}).status, 0);
}

#if defined(_WIN32)
// The Windows C runtime knows no POSIX locale names: such a name fails the
// run as any unknown locale does, saying so, never running in "C" instead.
TEST(QztLocaleSwitch, PosixLocaleNamesAreRefusedOnWindows) {
  const QztRun r = Qzt("--locale de_DE.UTF-8 batch", {{{"call", "StrQZT"}, {"args", {1.5}}}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("de_DE.UTF-8"), std::string::npos) << r.err;
}
#endif

// --- --threads ------------------------------------------------------------------

// A mixed batch: every answer is that line's own, whatever ran beside it.
std::vector<json> MixedLines() {
  std::vector<json> lines;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back({{"call", "EncodingToHTMLQZT"}, {"args", {"Tom & Jerry \xC3\xA9 " + n}}});
    lines.push_back({{"call", "EncodingToHexQZT"}, {"args", {std::string(static_cast<size_t>(100 * i), 'x')}}});
    lines.push_back({{"call", "CheckUTF8QZT"}, {"args", {{{"hex", "C080"}}, "?"}}, {"failAlloc", 1 + i % 3}});
    lines.push_back({{"call", "StrCompBytesQZT"}, {"args", {"abc", n}}});
    lines.push_back({{"call", "SplitQZT"}, {"args", {n}}});  // no such method: an error line
    lines.push_back({{"call", "DecodingFromHexQZT"}, {"args", {"ZZ"}}});
    lines.push_back({{"call", "CreateStringQZT"}, {"args", {1000 + i, "ab"}}});
    lines.push_back({{"call", "GetStringsFromDataQZT"}, {"args", {{{"mb", "616263006465666768"}}, 2}}});
    lines.push_back({{"call", "_yDecodeMemoryQZT"}, {"args", {{{"mb", "2A293D6A3D79410D0A42"}}}}});
  }
  return lines;
}

TEST(QztThreads, AnswersComeInInputOrderEachWithItsOwnFigures) {
  const auto lines = MixedLines();
  const QztRun one = Qzt("batch", lines);
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(one.Answers().size(), lines.size());
  for (const char* threads : {"2", "4", "8"}) {
    const QztRun many = Qzt(std::string("--threads ") + threads + " batch", lines);
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.err, "");
    // The very same text: results, exceptions, live, allocs, peak and faults
    // (on Windows all but allocs and peak: kFiguresIncludeThreadSetUp).
    if (!kFiguresIncludeThreadSetUp) {
      EXPECT_EQ(many.out, one.out) << threads << " threads";
      continue;
    }
    const auto manyAnswers = many.Answers(), oneAnswers = one.Answers();
    ASSERT_EQ(manyAnswers.size(), oneAnswers.size());
    for (size_t i = 0; i < oneAnswers.size(); ++i) {
      json got = manyAnswers[i], want = oneAnswers[i];
      for (json* answer : {&got, &want}) answer->erase("allocs"), answer->erase("peak");
      EXPECT_EQ(got, want) << threads << " threads, line " << i + 1;
    }
  }
}

TEST(QztThreads, BadThreadCountsAreRefused) {
  for (const char* bad : {"0", "-1", "x", "2x", ""}) {
    const QztRun r = Qzt(std::string("--threads '") + bad + "' batch", {});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
  }
}

// --- info ----------------------------------------------------------------------

// The library carries the project's version, and qzt reads it from the file
// it loaded (null would mean the build dropped it).
TEST(QztInfo, ReportsTheVersionThePluginCarries) {
  const QztRun r = Qzt("info", {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["version"], QZT_PROJECT_VERSION) << r.out;
}

// --- --short-blocks -------------------------------------------------------------

TEST(QztShortBlocks, TheSwitchHandsBackShortBlocks) {
  // The host side: a block the plugin asked for comes back one byte short,
  // and whatever the plugin does with it, the host sees it (a raise, or a
  // fault for each write into it); never a silent result of the full size.
  const json line = {{"call", "_yDecodeMemoryQZT"}, {"args", {{{"mb", "2A293D6A3D79410D0A42"}}}}};
  const auto normal = Qzt("batch", {line}).Answers();
  ASSERT_EQ(normal.size(), 1u);
  ASSERT_EQ(normal[0]["result"], (json{{"mb", "00FF000F17E3E018"}}));
  const QztRun r = Qzt("--short-blocks 1 batch", {line});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto answers = r.Answers();
  ASSERT_EQ(answers.size(), 1u);
  const bool raised = answers[0]["exception"].is_object();
  const bool caught = !answers[0]["faults"].empty();
  EXPECT_TRUE(raised || caught) << r.out;
  EXPECT_NE(answers[0]["result"], normal[0]["result"]);
  EXPECT_EQ(Qzt("--short-blocks -1 batch", {}).status, 2);
}

}  // namespace
