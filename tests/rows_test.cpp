// Every registered row on representative arguments: the allocation-failure
// sweep, and the same calls on every kind of host (each host version, and each
// entry point of the host's table missing in turn).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "plugin/heap_buffer.h"
#include "plugin/method_table.h"
#include "tests/harness.h"

namespace {

using qzthost::Host;
using qzthost::Options;

// ------------------------------------------------------------ argument lists
//
// Arguments are written in batch form; an object with "repeat": n stands for
// its "text", "hex", "mb" or "ptr" repeated n times (long inputs).

json Expand(const json& arg) {
  if (arg.is_array()) {
    json out = json::array();
    for (const auto& a : arg) out.push_back(Expand(a));
    return out;
  }
  if (!arg.is_object() || !arg.contains("repeat")) return arg;
  json out = arg;
  const int n = out["repeat"].get<int>();
  out.erase("repeat");
  for (const char* key : {"text", "hex", "mb", "ptr"}) {
    if (!out.contains(key)) continue;
    const std::string unit = out[key].get<std::string>();
    std::string whole;
    for (int i = 0; i < n; ++i) whole += unit;
    out[key] = whole;
  }
  return out;
}

// Strings that reach every path of the views: nil, empty, plain ASCII, markup,
// every encoding the host tags, raw bytes that are not UTF-8, a byte-order
// mark and a long text.
const json kTexts = json::parse(R"J([
  null,
  {"hex": ""},
  "Hello, world",
  "Tom & Jerry's <b>x</b> \"q\"",
  {"text": "Grüße € 😀 \u0001 end", "enc": "utf8"},
  {"text": "Grüße <é> ok", "enc": "utf16"},
  {"text": "a<b 😀", "enc": "utf32"},
  {"text": "café", "enc": "latin1"},
  {"text": "€uro ‰", "enc": "cp1252"},
  {"text": "é!", "enc": "macroman"},
  {"text": "plain", "enc": "ascii"},
  {"hex": "C0AF80FFFE00E9EDA0806100", "enc": "unknown"},
  {"hex": "EFBBBF613C62", "enc": "utf8"},
  {"text": "Grüße & <b>x</b> =\r\n", "enc": "utf8", "repeat": 3000}
])J");

// Pairs for the two-string methods.
const json kPairs = json::parse(R"J([
  [null, null],
  ["abc", null],
  [null, "abc"],
  [{"hex": ""}, {"hex": ""}],
  ["abc", "abd"],
  ["aaaa", "aa"],
  ["hello", "ol"],
  [{"text": "é", "enc": "latin1"}, {"text": "é", "enc": "utf8"}],
  [{"text": "abc", "enc": "utf16"}, {"text": "abc", "enc": "utf8"}],
  [{"hex": "FF0FF000", "enc": "unknown"}, {"hex": "3C", "enc": "unknown"}],
  [{"text": "MARTHA", "enc": "utf32"}, "MARHTA"],
  [{"text": "Grüße & <b>x</b> ", "enc": "utf8", "repeat": 300}, {"text": "&b", "enc": "utf8"}]
])J");

json EachText(const std::function<json(const json&)>& make) {
  json lists = json::array();
  for (const auto& t : kTexts) lists.push_back(make(t));
  return lists;
}
json EachPair(const std::function<json(const json&, const json&)>& make) {
  json lists = json::array();
  for (const auto& p : kPairs) lists.push_back(make(p[0], p[1]));
  return lists;
}
json Join(json a, const json& b) {
  for (const auto& x : b) a.push_back(x);
  return a;
}
json Texts() {
  return EachText([](const json& t) { return json::array({t}); });
}
json TextsWith(std::initializer_list<json> extra) {
  json lists = json::array();
  for (const auto& x : extra)
    for (const auto& t : kTexts) lists.push_back(json::array({t, x}));
  return lists;
}
json Pairs() {
  return EachPair([](const json& a, const json& b) { return json::array({a, b}); });
}
json PairsWith(std::initializer_list<json> extra) {
  json lists = json::array();
  for (const auto& x : extra)
    for (const auto& p : kPairs) lists.push_back(json::array({p[0], p[1], x}));
  return lists;
}

constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;

struct RowCase {
  int row;
  const char* name;
  json argLists;
  bool random = false;  // the result varies between calls: compared by size and kind
};

std::vector<RowCase> MakeRows() {
  const json bytes = "61626300646566FF676869C3A90A7F";
  const std::string hexAll = [] {
    std::string s;
    char buf[3];
    for (int b = 0; b < 256; ++b) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      s += buf;
    }
    return s;
  }();
  const json ranges1 = json::parse(R"J([[48, 57], [128, 255], [-128, -1], [99, 97], [0, 0]])J");
  std::vector<RowCase> rows = {
      {0, "GetStringsFromDataQZT",
       json::array({json::array({nullptr, 5}),
                    json::array({json{{"ptr", bytes}}, 15}),
                    json::array({json{{"ptr", bytes}}, 15, 2}),
                    json::array({json{{"ptr", bytes}}, 0, 0}),
                    json::array({json{{"ptr", bytes}}, -4, 0}),
                    json::array({json{{"ptr", "000102"}}, 3, -5}),
                    json::array({json{{"ptr", hexAll}, {"repeat", 100}}, 25600, 3})})},
      {1, "GetStringsFromDataQZT",
       json::array({json::array({nullptr}), json::array({json{{"mb", ""}}}),
                    json::array({json{{"mb", bytes}}, 2}),
                    json::array({json{{"mb", "4772C3BCC39F65"}}}),
                    json::array({json{{"mb", hexAll}, {"repeat", 100}}, 1})})},
      {2, "GetStringsFromDataQZT", Join(Texts(), TextsWith({2, -1}))},
      {3, "CheckUTF8QZT",
       json::array({json::array({nullptr, 3, "?"}),
                    json::array({json{{"ptr", "C080EDA080F4908080F58041E18041"}}, 15, "?"}),
                    json::array({json{{"ptr", "6162"}}, -1, "?"}),
                    json::array({json{{"ptr", "6162"}}, 0, "?"}),
                    json::array({json{{"ptr", "E98041F09F98"}}, 6, json{{"text", "[?]"}, {"enc", "utf16"}}}),
                    json::array({json{{"ptr", "F09F988000"}}, 5, nullptr}),
                    json::array({json{{"ptr", hexAll}, {"repeat", 100}}, 25600, "\xEF\xBF\xBD"})})},
      {4, "CheckUTF8QZT",
       json::array({json::array({nullptr, "?"}), json::array({json{{"mb", ""}}, "?"}),
                    json::array({json{{"mb", "C080EDA080F4908080F58041"}}, "?"}),
                    json::array({json{{"mb", "E1804100"}}, {{"hex", "3F003F"}, {"enc", "utf8"}}}),
                    json::array({json{{"mb", hexAll}, {"repeat", 100}}, ""})})},
      {5, "CheckUTF8QZT", TextsWith({"?", "", json{{"text", "[?]"}, {"enc", "utf16"}}})},
      {6, "EncodeEmailSubjectQZT",
       Join(Texts(), json::array({json::array({"a_b=c"}), json::array({"\xC3\xA4 a_b=c"}),
                                  json::array({"tab\there"})}))},
      {7, "_yDecodeMemoryQZT",
       json::array({json::array({nullptr}), json::array({json{{"mb", ""}}}),
                    json::array({json{{"mb", "2A293D6A3D79410D0A42"}}}), json::array({json{{"mb", "413D"}}}),
                    json::array({json{{"mb", hexAll}, {"repeat", 100}}})})},
      {8, "_yDecodeStringQZT",
       Join(Texts(), json::array({json::array({json{{"hex", "2A293D6A3D79410D0A423D"}}})}))},
      {9, "JaroWinklerDistanceQZT", Pairs()},
      {10, "LevenshteinDistanceQZT", Pairs()},
      {11, "ScientificStrQZT",
       json::parse(R"J([[1234.5678, 2], [0.000123, 3], [-5.0, 0], ["nan", 3], ["inf", 2], ["-inf", 2], ["-0", 1],
                       [1e300, 600], [5e-324, 20], [3.14, -1], [2.5, 100000], [1.0, 9223372036854775807],
                       [1.0, -9223372036854775808]])J")},
      {12, "StrQZT",
       json::parse(R"J([[0.0], ["-0"], [0.7], [0.125], [1e20], [111111111111111.0], [1e-300], ["nan"], ["inf"],
                       ["-inf"], [1.7976931348623157e308], [5e-324], [-2.5e-7]])J")},
      {13, "RandomBytesStringQZT",
       json::parse(R"J([[0], [-5], [1000, true], [1000, false], [100000, false], [-9223372036854775808, true]])J"),
       true},
      {14, "CreateStringQZT",
       json::array({json::array({5, "ab"}), json::array({0, "ab"}), json::array({-3, "ab"}),
                    json::array({3, nullptr}), json::array({3, json{{"hex", ""}}}),
                    json::array({3, json{{"text", "é"}, {"enc", "utf8"}}}),
                    json::array({7, json{{"hex", "00FF"}, {"enc", "unknown"}}}),
                    json::array({100001, json{{"text", "xyz"}, {"enc", "utf16"}}}),
                    json::array({kMin, "ab"}), json::array({int64_t{1} << 42, "ab"})})},
      {15, "StrCompBytesQZT", Pairs()},
      {16, "StrCompCharactersQZT", Pairs()},
      {17, "CountOccurancesQZT",
       Join(Pairs(), json::array({json::array({"abc", json{{"hex", ""}}}),
                                  json::array({json{{"hex", "610061006100"}}, json{{"hex", "6100"}}})}))},
      {18, "DetectUnicodeMarkersQZT",
       Join(Texts(), json::parse(R"J([[{"hex": "EFBBBF"}], [{"hex": "FEFF41"}], [{"hex": "FFFE4100"}],
                                     [{"hex": "0000FEFF"}], [{"hex": "FFFE0000"}], [{"hex": "EF"}]])J"))},
      {19, "GetUnicodeMarkersQZT",
       json::parse(R"J([[-1], [0], [1], [2], [3], [4], [5], [100], [9223372036854775807]])J")},
      {20, "StringIsHTMLreadyQZT", Texts()},
      {21, "StringIsXMLreadyQZT", Texts()},
      {22, "StringANDQZT", Pairs()},
      {23, "StringORQZT", Pairs()},
      {24, "StringXORQZT", Join(Pairs(), PairsWith({1, -1, kMax, kMin}))},
      {25, "StringXOR2QZT", Join(Pairs(), PairsWith({1, -1, kMax, kMin}))},
      {26, "UnicodeStringQZT", Texts()},
      {27, "NativeStringQZT", Texts()},
      {28, "DecodingFromMySQLQZT",
       Join(Texts(), json::parse(R"J([[{"hex": "69745C27735C6E5C5C5C785C305C"}], [{"hex": "5C"}]])J"))},
      {29, "EncodingToHTMLQZT", Join(Texts(), TextsWith({1, 3, kMin}))},
      {30, "DecodingFromHTMLQZT",
       Join(Texts(), json::parse(R"J([["a &lt; b &amp;&amp; c &gt; d &#x1F600; &#128512; &thetasym; &#X41; &"],
                                     ["&#xD800; &#x110000; &#9999999; &#xFFFFFF; &#0; &;"], ["x&#65"], ["&amp"]])J"))},
      {31, "EncodingToXMLQZT", Join(Texts(), TextsWith({1, 2, kMax}))},
      {32, "DecodingFromXMLQZT",
       Join(Texts(), json::parse(R"J([["&apos;&quot;&nbsp;&#xe9;"], ["&#xD800;&#x110000;"]])J"))},
      {33, "EncodingToURLQZT", Texts()},
      {34, "EncodingToURLQZT", TextsWith({0, 1, 2, 3, -1})},
      {35, "DecodingFromURLQZT",
       Join(Texts(), json::parse(R"J([["%41%4"], ["%"], ["a+b%2B%zz"]])J"))},
      {36, "DecodingFromURLQZT", Join(TextsWith({0, 1, -1}), json::parse(R"J([["a+b%2", 1]])J"))},
      {37, "EncodingToQuotedPrintableQZT",
       Join(Texts(), Join(TextsWith({2, 0, -5, 200, kMax}),
                          json::parse(R"J([["a \r\nb", 72], ["a\nb\r\r", 2], [{"hex": "E9", "enc": "unknown"}, 3]])J")))},
      {38, "DecodingFromQuotedPrintableQZT",
       Join(Texts(), json::parse(R"J([["=41=42=\r\nx=G1=1G"], ["a=A\r\nb"], ["a=  xyz\r\nb"], ["abc="], ["="]])J"))},
      {39, "HexstringQZT",
       json::parse(R"J([["ABC", 2, 4, "", "|", " ", ""], ["ABC", 2, 4, "", "|", " ", ".."],
                       ["Hello", 4, 2, ">", ";", "-", "*"], [{"hex": "01AB"}, 1, 3, "[", "]", ",", ""],
                       [null, 2, 16, "", "\n", " ", ""], ["ABCD", 0, 2, "", "\n", "", ""],
                       ["ABCD", 2, 0, "", "\n", "", ""], ["ABCD", -2, -3, "", "\n", "", ""],
                       [{"text": "é€😀", "enc": "utf16"}, 2, 4, {"text": "<", "enc": "utf16"}, null, " ", "."],
                       [{"text": "Grüße & <b>x</b> =\r\n", "enc": "utf8", "repeat": 500}, 2, 16, "> ", "\n", " ", ".."],
                       ["AB", 9223372036854775807, 2, "", "", "", ""],
                       ["AB", 2, 9223372036854775807, "", "", "", ""]])J")},
      {40, "EncodingToISO8859QZT", Texts()},
      {41, "DecodingFromISO8859QZT", Join(Texts(), json::array({json::array({json{{"hex", hexAll}}})}))},
      {42, "EncodingToCP1252QZT", Texts()},
      {43, "DecodingFromCP1252QZT", Join(Texts(), json::array({json::array({json{{"hex", hexAll}}})}))},
      {44, "EncodingToHexQZT", Texts()},
      {45, "DecodingFromHexQZT",
       Join(Texts(), json::parse(R"J([["414"], ["41 42"], ["ZZ"], ["4"], ["48656c6C6F"]])J"))},
      {46, "ReplaceNonPrintableCharactersQZT", Join(Texts(), TextsWith({63, -1, 300, 0}))},
      {47, "IsASCIIStringQZT", Texts()},
      {48, "IsASCIIStringQZT", TextsWith({0, 1, 2, 3, -1})},
      {49, "RemoveHTMLTagsQZT",
       Join(Texts(), json::parse(R"J([["a>b<c>d"], ["x<<b>y>z"], ["a<b c"]])J"))},
      {50, "RemoveHTMLTagsWithQZT",
       TextsWith({nullptr, "*", json{{"text", "é"}, {"enc", "utf16"}}, json{{"hex", "2A002A"}}})},
      {51, "ConcatBinaryStringsQZT",
       json::array({json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
                    json::array({"ab", nullptr, json{{"hex", "00FF"}}, json{{"text", "é"}, {"enc", "utf16"}}, "",
                                 json{{"text", "x"}, {"enc", "utf8"}, {"repeat", 40000}}})})},
      {52, "ConcatBinaryStringsQZT",
       json::array({json::array({nullptr, nullptr, nullptr, nullptr, nullptr}),
                    json::array({"ab", json{{"hex", "00"}}, nullptr, "cd", json{{"text", "€"}, {"enc", "cp1252"}}})})},
      {53, "ConcatBinaryStringsQZT",
       json::array({json::array({nullptr, nullptr, nullptr, nullptr}),
                    json::array({json{{"hex", "FF"}}, "a", "b", json{{"text", "😀"}, {"enc", "utf32"}}})})},
      {54, "ConcatBinaryStringsQZT",
       json::array({json::array({nullptr, nullptr, nullptr}), json::array({"ab", "", "cd"})})},
      {55, "ConcatBinaryStringsQZT", Pairs()},
      {56, "SQLReplaceBooleanQZT",
       Join(Texts(), json::parse(R"J([["SELECT * FROM t WHERE a = true AND b = FALSE ORDER BY c"], ["x IN (false)"],
                                     ["(true, false) "], ["'true' \"false\" trueish true_x"], ["WHERE a=true AND b"],
                                     [{"hex": "7472756520007472756520"}], ["false"]])J"))},
      {57, "InStrBytesQZT", Pairs()},
      {58, "InStrByteRangeQZT", json::array()},
      {59, "InStrByteRangeQZT", json::array()},
      {60, "InStrByteRangeQZT", json::array()},
      {61, "InStrByteRangeQZT", json::array()},
      {62, "InStrByteRangeQZT", json::array()},
      {63, "InStrByteRangeQZT", json::array()},
  };
  // The range searches: every target with each range, and with the ranges
  // combined into two and three (the last element of a list of ranges).
  const json targets = json::array({nullptr, "abc1", json{{"hex", "61E9"}}, "a-b",
                                    json{{"text", "Grüße 123"}, {"enc", "utf16"}},
                                    json{{"text", "xyz9"}, {"enc", "utf8"}, {"repeat", 5000}}});
  const json finds = json::array({nullptr, "-", json{{"hex", "E9"}}});
  for (const auto& t : targets) {
    for (size_t i = 0; i < ranges1.size(); ++i) {
      const json& r = ranges1[i];
      const json& r2 = ranges1[(i + 1) % ranges1.size()];
      const json& r3 = ranges1[(i + 2) % ranges1.size()];
      rows[58].argLists.push_back(Join(json::array({t}), r));
      rows[59].argLists.push_back(Join(Join(json::array({t}), r), r2));
      rows[60].argLists.push_back(Join(Join(Join(json::array({t}), r), r2), r3));
      for (const auto& f : finds) {
        rows[61].argLists.push_back(Join(json::array({t, f}), r));
        rows[62].argLists.push_back(Join(Join(json::array({t, f}), r), r2));
        rows[63].argLists.push_back(Join(Join(Join(json::array({t, f}), r), r2), r3));
      }
    }
    rows[58].argLists.push_back(json::array({t, kMin, kMax}));
    rows[61].argLists.push_back(json::array({t, "b", kMin, kMax}));
  }
  // A nil first argument picks the memory-block overload, which has nil cases
  // of its own.
  for (int row : {2, 5}) {
    json kept = json::array();
    for (const auto& args : rows[row].argLists)
      if (!args[0].is_null()) kept.push_back(args);
    rows[row].argLists = kept;
  }
  for (auto& r : rows) r.argLists = Expand(r.argLists);
  return rows;
}

const std::vector<RowCase>& Rows() {
  static const std::vector<RowCase> rows = MakeRows();
  return rows;
}

// ------------------------------------------------------------ comparing results

// A random result is compared by its size and by whether every byte is
// printable ASCII; every other result as it stands.
json Comparable(const RowCase& row, const json& result) {
  if (!row.random || !result.is_object()) return result;
  const std::string hex = result["hex"].get<std::string>();
  bool printable = true;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int b = std::stoi(hex.substr(i, 2), nullptr, 16);
    printable = printable && b >= 0x20 && b <= 0x7F;
  }
  return {{"bytes", hex.size() / 2}, {"printable", printable}};
}

bool IsNeutral(const json& result) {
  return result.is_null() || result == 0 || result == false || result == 0.0 || result == json::array();
}

Options Loaded(std::optional<double> version = 2024.0, std::set<std::string> hidden = {}) {
  Options o;
  o.hostVersion = version;
  o.hidden = std::move(hidden);
  o.pluginPath = QZT_PLUGIN_PATH;
  return o;
}

std::string RowLabel(const RowCase& row) { return "row " + std::to_string(row.row) + " " + row.name; }

// Calls every argument list of a row on a host and returns the answers.
std::vector<json> CallAll(Host& host, const RowCase& row, const json& argLists) {
  std::vector<json> answers;
  for (const auto& args : argLists) answers.push_back(host.CallRow(static_cast<size_t>(row.row), args));
  return answers;
}

void ExpectCleanAnswer(const json& out, const std::string& where) {
  EXPECT_FALSE(out.contains("error")) << where << ": " << out.dump();
  EXPECT_EQ(out.value("faults", json::array()), json::array()) << where;
  EXPECT_EQ(out.value("live", -1), 0) << where << " leaked host objects";
}

// ------------------------------------------------------------ the table itself

// With QZT_ROW_LINES=PATH it also writes every argument list of a row whose
// result does not vary (all rows but the random ones) to PATH as a batch
// line: scripts/cross-build.sh runs them through qzt on two systems and
// compares the answers byte for byte.
TEST(RowsTable, EveryArgumentListPicksItsOwnRow) {
  const char* linesPath = std::getenv("QZT_ROW_LINES");
  std::ofstream lines;
  if (linesPath) {
    lines.open(linesPath, std::ios::binary);
    ASSERT_TRUE(lines) << "cannot write QZT_ROW_LINES=" << linesPath;
  }
  Host host(Loaded());
  const auto& registered = host.registration().rows;
  ASSERT_EQ(registered.size(), static_cast<size_t>(kMethodCount));
  ASSERT_EQ(Rows().size(), static_cast<size_t>(kMethodCount));
  for (size_t i = 0; i < Rows().size(); ++i) {
    const RowCase& row = Rows()[i];
    ASSERT_EQ(row.row, static_cast<int>(i));
    EXPECT_EQ(registered[i].declaration.rfind(std::string(row.name) + "(", 0), 0u) << RowLabel(row);
    EXPECT_FALSE(row.argLists.empty()) << RowLabel(row);
    for (const auto& args : row.argLists) {
      std::string why;
      EXPECT_EQ(host.ChooseRow(row.name, args, &why), std::optional<size_t>(i)) << RowLabel(row) << " " << why;
      if (linesPath && !row.random) lines << json{{"call", row.name}, {"args", args}}.dump() << "\n";
    }
  }
}

// ------------------------------------------------------------ host kinds
//
// Each test runs in its own process under ctest; a Host loads a fresh copy of
// the plugin, so every host starts with empty entry-point cells.

class RowsHostKinds : public ::testing::TestWithParam<int> {
 protected:
  const RowCase& row() const { return Rows()[static_cast<size_t>(GetParam())]; }

  // The answers on the default host.
  void Baseline() {
    Host host(Loaded());
    baseline_ = CallAll(host, row(), row().argLists);
    for (size_t i = 0; i < baseline_.size(); ++i)
      ExpectCleanAnswer(baseline_[i], RowLabel(row()) + " " + row().argLists[i].dump());
  }
  std::vector<json> baseline_;
};

TEST_P(RowsHostKinds, EveryHostVersionGivesTheSameAnswers) {
  Baseline();
  const std::optional<double> versions[] = {std::nullopt, 2012.0, 2013.0, 2013.03, 2013.04, 2017.0, 3000.0};
  for (const auto& version : versions) {
    const std::string label = version ? std::to_string(*version) : "no version";
    Host host(Loaded(version));
    const auto answers = CallAll(host, row(), row().argLists);
    for (size_t i = 0; i < answers.size(); ++i) {
      const std::string where = label + " " + RowLabel(row()) + " " + row().argLists[i].dump();
      ExpectCleanAnswer(answers[i], where);
      EXPECT_EQ(Comparable(row(), answers[i]["result"]), Comparable(row(), baseline_[i]["result"])) << where;
      EXPECT_EQ(answers[i]["exception"], baseline_[i]["exception"]) << where;
    }
  }
}

// Entry points of the host's table, hidden one at a time. The registration
// entry points are left out (without them nothing can be called; the frame
// tests cover them), and "REALGetRBVersion" is the "no version" host above.
const char* const kHideable[] = {
    "RegisterPluginVersion", "REALinRuntime", "REALLockString", "REALUnlockString", "StringGetCString",
    "REALLoadGlobalMethod", "LenB", "REALGetStringEncoding", "PluginGetStringData", "PluginDisposeStringData",
    "REALBuildString", "REALBuildStringWithEncoding", "REALSetStringEncoding", "REALConvertString",
    "PluginNewInstance", "REALSetPropValueString", "REALSetPropValueInteger", "RuntimeRaiseException",
    "REALLockObject", "REALUnlockObject", "REALLoadObjectMethod", "Constructor", "newMemoryBlock",
    "PluginCallFunctionWithExceptionHandler", "memoryBlockGetPtr", "memoryBlockGetSize",
    "RuntimeArrayCreateSingleDimBoundedArray", "RuntimeUBound", "PluginStringArrayInsertProc"};

// Without these a reference the plugin owns cannot be given back: the objects
// it held stay alive, and nothing else may go wrong.
const std::set<std::string> kLeakWhenHidden = {"REALUnlockString", "REALUnlockObject"};
// Without "PluginDisposeStringData" a converted view cannot be given back;
// the host reports exactly that.
const std::map<std::string, std::string> kFaultWhenHidden = {
    {"PluginDisposeStringData", "string-data record never given back"}};

// Without these, neither "same" nor "different" can be told from outside:
// the host's encoding codes steer how text is read, and the host's
// conversions are how a text view of a non-ASCII string is made.
const std::set<std::string> kAnyResult = {"REALGetStringEncoding", "PluginGetStringData"};
// Entry points whose absence leaves every result as it was.
const std::set<std::string> kSameResults = {"RegisterPluginVersion", "REALinRuntime", "REALLockString",
                                            "REALUnlockString", "REALUnlockObject", "REALSetPropValueInteger",
                                            "PluginDisposeStringData"};
// Entry points without which a string cannot be built: the method raises
// "OutOfMemoryException" (without "REALBuildString" not even its message can
// be built, so it is empty).
const std::set<std::string> kStringBuilding = {"REALBuildString", "REALBuildStringWithEncoding"};
// Entry points without which a text form cannot be had or a result cannot be
// converted: the method raises "RuntimeException" naming the form.
const std::set<std::string> kTextConverting = {"PluginGetStringData", "REALConvertString", "REALGetStringEncoding",
                                               "REALSetStringEncoding"};
// Entry points without which no string's bytes can be read: a method that
// reads one raises "RuntimeException" naming the form it wanted, and any
// other call gives its usual answer; none takes a string as empty.
const std::set<std::string> kStringReading = {"StringGetCString", "REALLoadGlobalMethod", "LenB"};
bool IsTextNotConverted(const json& e) {
  static const std::set<std::string> messages = {
      "The text could not be converted to bytes.",
      "The text could not be converted to ASCII.", "The text could not be converted to UTF-8.",
      "The text could not be converted to UTF-16.", "The text could not be converted to UTF-32."};
  return e["class"] == "RuntimeException" && messages.count(e.value("message", ""));
}
// Entry points without which a memory block cannot be made: the method raises
// "OutOfMemoryException" and returns nil.
const std::set<std::string> kMemoryBlockMaking = {"newMemoryBlock", "memoryBlockGetPtr", "memoryBlockGetSize",
                                                  "PluginNewInstance", "REALLoadObjectMethod", "Constructor",
                                                  "PluginCallFunctionWithExceptionHandler"};

// The same bytes, whatever the encoding tags (a string, or each string of an array).
bool SameBytes(const json& a, const json& b) {
  if (a.is_object() && b.is_object()) return a.value("hex", "") == b.value("hex", "");
  if (!a.is_array() || !b.is_array() || a.size() != b.size()) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameBytes(a[i], b[i])) return false;
  return true;
}

bool IsByteReadEncoding(const json& arg) {
  if (arg.is_string()) return true;
  if (!arg.is_object() || !(arg.contains("text") || arg.contains("hex"))) return false;
  const std::string e = arg.contains("enc") ? (arg["enc"].is_string() ? arg["enc"].get<std::string>() : "") : "unknown";
  return e == "utf8" || e == "ascii" || e == "latin1" || e == "cp1252" || e == "macroman" || e == "unknown";
}

// The argument list with every string that the plugin reads as bytes
// replaced by an empty one of the same encoding; strings in a form the host
// converts (UTF-16, UTF-32) are read another way and stay.
json WithStringsEmptied(const json& args, const qzthost::Declaration& declaration) {
  json out = json::array();
  for (size_t i = 0; i < args.size(); ++i) {
    const json& a = args[i];
    if (declaration.parameters[i].kind == qzthost::Kind::String && !a.is_null() && IsByteReadEncoding(a)) {
      json empty = {{"hex", ""}};
      empty["enc"] = a.is_object() && a.contains("enc") ? a["enc"] : json(a.is_string() ? "utf8" : "unknown");
      out.push_back(empty);
    } else {
      out.push_back(a);
    }
  }
  return out;
}

TEST_P(RowsHostKinds, EachMissingEntryPointGivesNeutralAnswers) {
  Baseline();
  // What the calls give when their strings read as empty, on the default host.
  std::vector<json> emptied;
  {
    Host host(Loaded());
    const auto& declaration = *host.registration().rows[static_cast<size_t>(row().row)].parsed;
    for (const auto& args : row().argLists) {
      emptied.push_back(host.CallRow(static_cast<size_t>(row().row), WithStringsEmptied(args, declaration)));
    }
  }
  for (const std::string hidden : kHideable) {
    Host host(Loaded(2024.0, {hidden}));
    const auto answers = CallAll(host, row(), row().argLists);
    for (size_t i = 0; i < answers.size(); ++i) {
      const json& out = answers[i];
      const json& base = baseline_[i];
      const std::string where = "without " + hidden + ": " + RowLabel(row()) + " " + row().argLists[i].dump();
      ASSERT_FALSE(out.contains("error")) << where << ": " << out.dump();
      // The host's own checks.
      if (auto f = kFaultWhenHidden.find(hidden); f != kFaultWhenHidden.end()) {
        for (const auto& fault : out["faults"]) EXPECT_EQ(fault, f->second) << where;
      } else {
        EXPECT_EQ(out["faults"], json::array()) << where;
      }
      if (!kLeakWhenHidden.count(hidden)) {
        EXPECT_EQ(out["live"], 0) << where << " leaked host objects";
      }
      // Exceptions: none can be raised without the class or the raise; a
      // missing "Message" setter leaves the message empty.
      const json& e = out["exception"];
      if (hidden == "PluginNewInstance" || hidden == "RuntimeRaiseException") {
        EXPECT_TRUE(e.is_null()) << where << ": " << out.dump();
      } else if (hidden == "REALSetPropValueString") {
        if (!e.is_null()) {
          EXPECT_EQ(e["message"], "") << where;
        }
      } else if (hidden == "REALBuildString" && !e.is_null()) {
        EXPECT_EQ(e["message"], "") << where << ": a message that cannot be built is empty";
        EXPECT_TRUE(e["class"] == "OutOfMemoryException" ||
                    (base["exception"].is_object() && e["class"] == base["exception"]["class"]))
            << where << ": " << out.dump();
      } else if (!e.is_null() && e != base["exception"]) {
        const bool raised = ((kMemoryBlockMaking.count(hidden) || kStringBuilding.count(hidden)) &&
                             e["class"] == "OutOfMemoryException") ||
                            ((kTextConverting.count(hidden) || kStringReading.count(hidden)) &&
                             IsTextNotConverted(e));
        EXPECT_TRUE(raised) << where << ": " << out.dump();
      }
      // Results: what a method returns beside a raised exception is discarded.
      if (!e.is_null() && e != base["exception"]) continue;
      const json result = Comparable(row(), out["result"]);
      const json expected = Comparable(row(), base["result"]);
      if (kSameResults.count(hidden) || kStringReading.count(hidden)) {
        EXPECT_EQ(result, expected) << where;
      } else if (!kAnyResult.count(hidden)) {
        // A missing entry point may make a string read as empty, a result
        // impossible to build, or its encoding tag the host's default; a
        // method may then hand its argument back unchanged. It never makes a
        // different answer.
        const bool ok = result == expected || IsNeutral(result) || out["same"] == true ||
                        result == Comparable(row(), emptied[i]["result"]) ||
                        (hidden == "REALSetStringEncoding" && SameBytes(result, expected));
        EXPECT_TRUE(ok) << where << ": " << out.dump() << "\nexpected " << base.dump();
      }
    }
  }
}

std::string RowParamName(const ::testing::TestParamInfo<int>& info) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", info.param);
  std::string name = std::string("r") + buf + "_";
  for (char c : std::string(Rows()[static_cast<size_t>(info.param)].name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllRows, RowsHostKinds, ::testing::Range(0, kMethodCount), RowParamName);

// ------------------------------------------------------------ allocation failure
//
// Uses the harness's default host; ctest runs each test in its own process.

class RowsAllocationSweep : public ::testing::TestWithParam<int> {};

TEST_P(RowsAllocationSweep, EveryAllocationFailsInTurn) {
  const RowCase& row = Rows()[static_cast<size_t>(GetParam())];
  for (const auto& args : row.argLists) {
    if (row.random)
      ExpectAllocationSweep(row.name, args, [&](const json& result, const json& expected) {
        return Comparable(row, result) == Comparable(row, expected);
      });
    else
      ExpectAllocationSweep(row.name, args);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(AllRows, RowsAllocationSweep, ::testing::Range(0, kMethodCount), RowParamName);

// ------------------------------------------------------------ memory bounds
//
// The most a call's own allocations hold at once, "peak", is bounded per row
// by the size of its result and its input: peak <= a x result + k x input + c
// bytes, where input counts the bytes of every string, memory block and
// pointer argument and result the bytes of the result (all strings of an
// array). The factors say how many working copies a method keeps: the text
// views (UTF-32 is four bytes a code point), an output built as UTF-32 before
// the host turns it into UTF-8, the distance tables.

struct PeakBound {
  double result;    // a
  double input;     // k
  int64_t constant; // c
};

// Small inputs cost a view or a table whatever their size.
constexpr int64_t kSmall = 64 * 1024;

PeakBound PeakBoundOf(int row) {
  switch (row) {
    case 0: case 1: case 2:                     // GetStringsFromDataQZT: a queue of runs
      return {0, 0, kSmall};
    case 3: case 4: case 5:                     // CheckUTF8QZT: the repaired text, the placeholder's views
      return {1, 3, kSmall};
    case 9: case 10:                            // distances: code points, flags, index or band
      return {0, 40, kSmall};
    case 16:                                    // StrCompCharactersQZT: UTF-8 forms of both
      return {0, 3, kSmall};
    case 20: case 21:                           // readiness: the code-point view
      return {0, 5, kSmall};
    case 29:                                    // EncodingToHTMLQZT: code points, then the encoded text
      return {1, 5, kSmall};
    case 30: case 31: case 32:                  // XML encoding and both decoders: code points in and out
      return {4, 8, kSmall};
    case 39:                                    // HexstringQZT: the dump, built once
      return {2, 0, kSmall};
    case 6: case 37: case 40: case 42: case 56: // subjects, quoted-printable, single-byte encoders, SQL
      return {1, 7, kSmall};
    case 41: case 43:                           // single-byte decoders: UTF-16 units
      return {1, 2, kSmall};
    case 49: case 50:                           // tag removal: the UTF-8 view, the text without tags
      return {1, 3, kSmall};
    default:                                    // byte methods: the result and a view
      return {1, 2, kSmall};
  }
}

// Bytes of the string, memory-block and pointer arguments, in batch form.
int64_t ArgumentBytes(const json& args) {
  int64_t n = 0;
  for (const json& a : args) {
    if (a.is_string()) n += static_cast<int64_t>(a.get<std::string>().size());
    if (!a.is_object()) continue;
    if (a.contains("text")) n += static_cast<int64_t>(a["text"].get<std::string>().size());
    for (const char* key : {"hex", "mb", "ptr"})
      if (a.contains(key)) n += static_cast<int64_t>(a[key].get<std::string>().size() / 2);
  }
  return n;
}

// Bytes of a result: a string, a memory block, or every string of an array.
int64_t ResultBytes(const json& result) {
  if (result.is_array()) {
    int64_t n = 0;
    for (const json& r : result) n += ResultBytes(r);
    return n;
  }
  if (!result.is_object()) return 0;
  for (const char* key : {"hex", "mb"})
    if (result.contains(key)) return static_cast<int64_t>(result[key].get<std::string>().size() / 2);
  return 0;
}

class RowsPeak : public ::testing::TestWithParam<int> {};

TEST_P(RowsPeak, EveryCallStaysWithinItsStatedPeak) {
  if (!qzthost::AllocHooksEnabled())
    GTEST_SKIP() << "the plugin's allocations are not counted in this build (sanitizers own malloc)";
  const RowCase& row = Rows()[static_cast<size_t>(GetParam())];
  const PeakBound bound = PeakBoundOf(row.row);
  for (const auto& args : row.argLists) {
    const json out = Batch({{"call", row.name}, {"args", args}});
    ASSERT_FALSE(out.contains("error")) << out.dump();
    // A call that raised has no result to measure against; what it may hold
    // before it gives up is checked by the cases past the host's limit.
    if (!out["exception"].is_null()) continue;
    const int64_t input = ArgumentBytes(args), result = ResultBytes(out["result"]);
    const double limit = bound.result * double(result) + bound.input * double(input) + double(bound.constant);
    EXPECT_LE(double(ResultPeak(out)), limit)
        << row.name << " " << args.dump().substr(0, 200) << ": peak " << ResultPeak(out) << " with result " << result
        << " and input " << input;
  }
}

INSTANTIATE_TEST_SUITE_P(AllRows, RowsPeak, ::testing::Range(0, kMethodCount), RowParamName);

// ------------------------------------------------------------ threads
//
// A host with preemptive threads calls methods at the same time. Each run
// below starts on a fresh copy of the plugin (empty entry-point cells and
// caches, so first uses race too) and calls every argument list of every row
// from kThreads threads at once; every answer must equal the one-thread
// answer to the letter (result, exception, same, live, allocs, peak,
// faults; random results by size and kind). The one exception is a call that
// held a buffer the size of a scratch block (plugin/heap_buffer.h) on either
// side: whether its thread already kept that block from an earlier call, and
// so whether the call allocated it, depends on what the thread ran before,
// so its allocs and peak are not compared; on Windows no call's are
// (kFiguresIncludeThreadSetUp). The TSan build runs these tests
// (scripts/test.sh) to find data races.

constexpr int kThreads = 8;

struct ThreadWork {
  size_t row;
  json args;
  int64_t failAlloc;
};

// Every argument list of every row, and every fourth one again with one of
// its first allocations failing.
std::vector<ThreadWork> AllWork() {
  std::vector<ThreadWork> work;
  for (const RowCase& row : Rows()) {
    size_t i = 0;
    for (const auto& args : row.argLists) {
      work.push_back({static_cast<size_t>(row.row), args, 0});
      if (i++ % 4 == 0) work.push_back({static_cast<size_t>(row.row), args, 1 + static_cast<int64_t>(i % 3)});
    }
  }
  return work;
}

json Comparable(const ThreadWork& w, const json& answer) {
  json out = answer;
  if (out.contains("result")) out["result"] = Comparable(Rows()[w.row], answer["result"]);
  return out;
}

bool HeldScratchSizedBuffer(const json& answer) {
  return answer.value("peak", int64_t{0}) >= static_cast<int64_t>(qzt::internal::kScratchFrom);
}

std::vector<json> OneThread(const std::vector<ThreadWork>& work) {
  Host host(Loaded());
  std::vector<json> answers;
  for (const auto& w : work) answers.push_back(host.CallRow(w.row, w.args, w.failAlloc));
  return answers;
}

// Runs `order(t)` on thread t, all threads released at once; answers by item.
std::vector<std::vector<json>> ManyThreads(const std::vector<ThreadWork>& work,
                                           const std::function<std::vector<size_t>(int)>& order) {
  Host host(Loaded());
  std::vector<std::vector<json>> answers(kThreads, std::vector<json>(work.size()));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::vector<size_t> items = order(t);
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (size_t i : items) answers[static_cast<size_t>(t)][i] = host.CallRow(work[i].row, work[i].args, work[i].failAlloc);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(host.LiveObjects(), 0u);
  EXPECT_EQ(host.faults(), std::vector<std::string>{});
  return answers;
}

void ExpectSameAnswers(const std::vector<ThreadWork>& work, const std::vector<json>& expected,
                       const std::vector<std::vector<json>>& answers, const char* mode) {
  size_t compared = 0, wrong = 0;
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < work.size(); ++i) {
      const json& a = answers[static_cast<size_t>(t)][i];
      if (a.is_null()) continue;  // not this thread's item
      ++compared;
      json got = Comparable(work[i], a), want = Comparable(work[i], expected[i]);
      if (HeldScratchSizedBuffer(got) || HeldScratchSizedBuffer(want) || kFiguresIncludeThreadSetUp)
        for (json* answer : {&got, &want}) answer->erase("allocs"), answer->erase("peak");
      if (got == want) continue;
      if (++wrong <= 20)
        ADD_FAILURE() << mode << ", thread " << t << ": " << RowLabel(Rows()[work[i].row]) << " " << work[i].args.dump()
                      << " failAlloc " << work[i].failAlloc << "\n got " << got.dump() << "\nwant " << want.dump();
    }
  EXPECT_EQ(wrong, 0u) << mode << ": answers that differ from the one-thread run";
  EXPECT_GT(compared, work.size() - 1) << mode;
}

// Shared arguments: every thread calls every item, in the same order, so the
// same row runs on the same arguments on all threads at about the same time.
TEST(RowsThreads, SharedArgumentsOnEightThreadsGiveTheOneThreadAnswers) {
  const auto work = AllWork();
  const auto expected = OneThread(work);
  for (size_t i = 0; i < expected.size(); ++i) ExpectCleanAnswer(expected[i], RowLabel(Rows()[work[i].row]));
  std::vector<size_t> all(work.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  ExpectSameAnswers(work, expected, ManyThreads(work, [&](int) { return all; }), "shared arguments");
}

// First uses: the plugin fills its entry-point cells and caches on first use,
// and the host's lock orders most of what threads do later, so a race there
// shows only while a plugin copy is fresh. Round after round on a fresh copy,
// eight threads go through one argument list of every row, half of them in
// the same order (colliding on the same first uses), half from elsewhere.
TEST(RowsThreads, FirstUsesOnFreshPluginCopiesFromEightThreads) {
  std::vector<ThreadWork> work;
  for (const RowCase& row : Rows())
    work.push_back({static_cast<size_t>(row.row), row.argLists[row.argLists.size() / 2], 0});
  const auto expected = OneThread(work);
  const size_t n = work.size();
  for (int round = 0; round < 12; ++round) {
    ExpectSameAnswers(work, expected, ManyThreads(work, [&](int t) {
                        std::vector<size_t> items;
                        const size_t start = t % 2 ? (static_cast<size_t>(t) * 8 + static_cast<size_t>(round)) % n
                                                   : static_cast<size_t>(round) % n;
                        for (size_t k = 0; k < n; ++k) items.push_back((start + k) % n);
                        return items;
                      }),
                      "first uses");
    if (HasFailure()) return;
  }
}

// Distinct arguments: the items are dealt out, each thread starting at a
// different row, so different rows and arguments run side by side.
TEST(RowsThreads, DistinctArgumentsOnEightThreadsGiveTheOneThreadAnswers) {
  const auto work = AllWork();
  const auto expected = OneThread(work);
  const size_t n = work.size();
  ExpectSameAnswers(work, expected, ManyThreads(work, [&](int t) {
                      std::vector<size_t> items;
                      const size_t start = n * static_cast<size_t>(t) / kThreads;
                      for (size_t k = 0; k < n; ++k) {
                        const size_t i = (start + k) % n;
                        if (i % kThreads == static_cast<size_t>(t)) items.push_back(i);
                      }
                      return items;
                    }),
                    "distinct arguments");
}

}  // namespace
