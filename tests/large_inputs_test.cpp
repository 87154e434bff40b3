// Large inputs, run by hand (disabled in the normal run):
//   ./build/qzt_tests --gtest_also_run_disabled_tests --gtest_filter='DISABLED_LargeInputs*'
// Every row that takes bytes on a 64 MiB input, and the memory-block and yEnc
// paths at and past 2^31 bytes when the machine has the memory for them.
#include <fstream>
#include <memory>
#include <string>

#include "host/host.h"
#include "tests/harness.h"

namespace {

using qzthost::Host;

constexpr size_t k64MiB = size_t{64} << 20;
constexpr size_t kPast2G = (size_t{1} << 31) + 17;

size_t AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);)
    if (line.rfind("MemAvailable:", 0) == 0) return std::stoull(line.substr(13)) << 10;  // in kB
  return 0;
}

std::unique_ptr<Host> LoadedHost() {
  qzthost::Options o;
  o.pluginPath = QZT_PLUGIN_PATH;
  return std::make_unique<Host>(o);
}

// 64 MiB of mixed text: ASCII words, markup, escapes, line breaks, UTF-8 and
// bytes that are not UTF-8, so every kernel takes its slow paths too.
std::string MixedBytes(size_t n) {
  const std::string unit = "Gr\xC3\xBC\xC3\x9F" "e & <b>x</b> =41%2B\r\n\xFF\x00\t\xE9 true &amp; 12345 ";
  std::string s;
  s.reserve(n);
  while (s.size() < n) s.append(unit, 0, std::min(unit.size(), n - s.size()));
  return s;
}

// Rows whose first parameter is a string of bytes, with any further
// arguments that make the call meaningful.
struct LargeCall {
  int row;
  json tail;
  bool mayBeEmpty = false;  // the ASCII form of text with other characters is empty
};
const LargeCall kStringRows[] = {
    {2, json::array({3})},   {5, json::array({"?"})}, {6, json::array()},       {8, json::array()},
    {17, json::array({"&"})}, {18, json::array()},    {20, json::array()},      {22, json::array({"\x0F"})},
    {24, json::array({"ab", 1})}, {25, json::array({"ab", 1})}, {28, json::array()}, {29, json::array({0})},
    {30, json::array()},     {31, json::array({0})},  {34, json::array({1})},   {36, json::array({1})},
    {37, json::array({72})}, {38, json::array()},
    {39, json::array({2, 16, "", "\n", " ", "."})}, {41, json::array()}, {43, json::array()},
    {44, json::array()},     {45, json::array(), true},     {46, json::array({46})},  {48, json::array({1})},
    {49, json::array()},     {50, json::array({"*"})}, {56, json::array()},     {57, json::array({"\x01"})},
    {58, json::array({1, 8})}, {61, json::array({"!", 1, 8})},
};

TEST(DISABLED_LargeInputs, EveryByteRowRunsOn64MiB) {
  auto host = LoadedHost();
  const std::string bytes = MixedBytes(k64MiB);
  std::string hex;
  {
    static const char* digits = "0123456789ABCDEF";
    hex.reserve(2 * bytes.size());
    for (unsigned char c : bytes) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
  }
  for (const char* enc : {"utf8", "unknown"}) {
    for (const auto& c : kStringRows) {
      json args = json::array({{{"hex", hex}, {"enc", enc}}});
      for (const auto& a : c.tail) args.push_back(a);
      const json out = host->CallRow(static_cast<size_t>(c.row), args);
      const std::string where = "row " + std::to_string(c.row) + " " + enc;
      if (out["exception"].is_object() && out["exception"]["message"] == "not available yet") {
        std::printf("[ SKIPPED  ] %s: not built yet\n", where.c_str());
        continue;
      }
      EXPECT_FALSE(out.contains("error")) << where;
      EXPECT_EQ(out["faults"], json::array()) << where;
      EXPECT_EQ(out["live"], 0) << where;
      EXPECT_TRUE(out["exception"].is_null()) << where << ": " << out["exception"].dump();
      if (!c.mayBeEmpty) {
        EXPECT_FALSE(out["result"].is_null()) << where << " gave the empty result";
      }
    }
  }
  // The memory-block and pointer rows on the same bytes.
  const json mbRows[] = {json::array({1, json::array({{{"mb", hex}}, 3})}),
                         json::array({4, json::array({{{"mb", hex}}, "?"})}),
                         json::array({7, json::array({{{"mb", hex}}})}),
                         json::array({0, json::array({{{"ptr", hex}}, static_cast<int64_t>(bytes.size()), 3})}),
                         json::array({3, json::array({{{"ptr", hex}}, static_cast<int64_t>(bytes.size()), "?"})})};
  for (const auto& r : mbRows) {
    const json out = host->CallRow(r[0].get<size_t>(), r[1]);
    const std::string where = "row " + r[0].dump();
    if (out["exception"].is_object() && out["exception"]["message"] == "not available yet") {
      std::printf("[ SKIPPED  ] %s: not built yet\n", where.c_str());
      continue;
    }
    EXPECT_EQ(out["faults"], json::array()) << where;
    EXPECT_EQ(out["live"], 0) << where;
    EXPECT_TRUE(out["exception"].is_null()) << where << ": " << out["exception"].dump();
    EXPECT_FALSE(out["result"].is_null()) << where;
  }
}

// yEnc decoding of a memory block past 2^31 bytes: every counter must be
// 64-bit. The block is made by the host and the row called directly, so no
// text form of the bytes is ever made.
TEST(DISABLED_LargeInputs, YEncMemoryBlockPast2GiB) {
  if (AvailableMemory() < (size_t{14} << 30))
    GTEST_SKIP() << "needs 14 GiB of free memory, " << (AvailableMemory() >> 30) << " GiB available";
  auto host = LoadedHost();
  REALmemoryBlock block;
  {
    // "k" (0x6B) decodes to 0x41 ("A"); "=" 0x7D escapes the last byte.
    std::string input(kPast2G, 'k');
    input[kPast2G - 2] = '=';
    input[kPast2G - 1] = 0x7D;
    block = host->NewMemoryBlock(input);
  }
  auto decode = reinterpret_cast<REALmemoryBlock (*)(REALmemoryBlock)>(host->registration().rows[7].function);
  REALmemoryBlock result = decode(block);
  if (auto e = host->TakeException()) {
    host->Release(block);
    if (result) host->Release(result);
    if (e->message == "not available yet") GTEST_SKIP() << "yEnc decoding is not built yet";
    FAIL() << e->className << ": " << e->message;
  }
  ASSERT_NE(result, nullptr);
  const std::string out = host->MemoryBlockBytes(result);
  ASSERT_EQ(out.size(), kPast2G - 1);
  EXPECT_EQ(out.find_first_not_of('A'), kPast2G - 2);
  EXPECT_EQ(static_cast<uint8_t>(out.back()), uint8_t(0x7D - 64 - 42));
  host->Release(block);
  host->Release(result);
  host->EndCall();
  EXPECT_EQ(host->faults(), std::vector<std::string>{});
  EXPECT_EQ(host->LiveObjects(), 0u);
}

// UTF-8 repair and string extraction read a memory block past 2^31 bytes; a
// result that long cannot become a host string, so repair gives the empty
// string, and extraction returns its runs.
TEST(DISABLED_LargeInputs, MemoryBlockReadersPast2GiB) {
  if (AvailableMemory() < (size_t{10} << 30))
    GTEST_SKIP() << "needs 10 GiB of free memory, " << (AvailableMemory() >> 30) << " GiB available";
  auto host = LoadedHost();
  REALmemoryBlock block;
  {
    std::string input(kPast2G, 'a');
    for (size_t i = 1000; i < kPast2G; i += size_t{1} << 28) input[i] = 0;  // nine runs
    block = host->NewMemoryBlock(input);
  }
  REALstring placeholder = host->NewString("?", enc::kUTF8);
  auto check = reinterpret_cast<REALstring (*)(REALmemoryBlock, REALstring)>(host->registration().rows[4].function);
  REALstring repaired = check(block, placeholder);
  if (auto e = host->TakeException()) {
    if (e->message != "not available yet") ADD_FAILURE() << e->className << ": " << e->message;
  } else {
    EXPECT_EQ(repaired, nullptr) << "a string past 2^31 bytes cannot be built";
  }
  if (repaired) host->Release(repaired);
  auto extract = reinterpret_cast<REALarray (*)(REALmemoryBlock, int64_t)>(host->registration().rows[1].function);
  REALarray runs = extract(block, 0);
  if (auto e = host->TakeException()) {
    if (e->message != "not available yet") ADD_FAILURE() << e->className << ": " << e->message;
  } else {
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(host->ArrayElements(runs).size(), 9u);
  }
  if (runs) host->Release(runs);
  host->Release(placeholder);
  host->Release(block);
  host->EndCall();
  EXPECT_EQ(host->faults(), std::vector<std::string>{});
  EXPECT_EQ(host->LiveObjects(), 0u);
}

}  // namespace
