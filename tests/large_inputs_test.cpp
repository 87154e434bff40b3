// Large inputs, run by hand (disabled in the normal run):
//   ./build/qzt_tests --gtest_also_run_disabled_tests --gtest_filter='DISABLED_LargeInputs*'
// Every row that takes bytes on a 64 MiB input, and the memory-block and yEnc
// paths at and past 2^31 bytes when the machine has the memory for them.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "host/host.h"
#include "tests/harness.h"
#include "tests/hex_of.h"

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

// The 64 MiB inputs: one unit repeated, padded with spaces. The text is
// well-formed UTF-8 (markup, escapes, line breaks, a NUL, letters beyond
// ASCII) for the paths that read text; the raw bytes are not UTF-8, so the
// byte paths take their slow branches too.
constexpr char kTextUnit[] = "Gr\xC3\xBC\xC3\x9F" "e & <b>x</b> =41%2B\r\n\x00\t\xC3\xA9 true &amp; 12345 \xE2\x82\xAC ";
constexpr char kRawUnit[] = "Gr\xC3\xBC\xC3\x9F" "e & <b>x</b> =41%2B\r\n\xFF\x00\t\xE9 true &amp; 12345 ";

template <size_t N>
std::string Repeated(const char (&unit)[N], size_t n) {
  const std::string_view u(unit, N - 1);
  std::string s;
  s.reserve(n);
  while (s.size() + u.size() <= n) s.append(u);
  s.resize(n, ' ');
  return s;
}

// The call is over: the host saw no misuse and holds nothing more.
void ExpectHostClean(Host& host) {
  host.EndCall();
  EXPECT_EQ(host.faults(), std::vector<std::string>{});
  EXPECT_EQ(host.LiveObjects(), 0u);
}

// Every row that takes a string of bytes, with arguments that make it read
// the whole input: "$big" stands for the 64 MiB string, the other strings are
// small. Where the answer is known without the kernel, it is checked too.
struct LargeCall {
  int row;
  json args;
  json expected = nullptr;  // the exact result, when set
  bool mayBeEmpty = false;  // the empty string is a correct answer
  // The host cannot convert raw bytes beyond ASCII to Unicode, so these give
  // the empty string for the raw input.
  bool emptyForRawBytes = false;
};
const json kBig = "$big";
const json kNone = nullptr;
const LargeCall kStringRows[] = {
    {2, {kBig, 3}},
    {5, {kBig, "?"}},
    {6, {kBig}},
    {8, {kBig}},
    {9, {kBig, kBig}, 0.0},
    {10, {kBig, "kitten"}},
    {14, {static_cast<int64_t>(k64MiB), kBig}},
    {15, {kBig, kBig}, 0},
    {16, {kBig, kBig}, 0},
    {17, {kBig, "&"}},
    {18, {kBig}},
    {20, {kBig}},
    {21, {kBig}},
    {22, {kBig, "\x0F"}},
    {23, {kBig, kBig}},
    {24, {kBig, "ab", 1}},
    {25, {kBig, "ab", 1}},
    {26, {kBig}, kNone, false, true},
    {27, {kBig}, kNone, false, true},
    {28, {kBig}},
    {29, {kBig, 0}},
    {30, {kBig}},
    {31, {kBig, 0}},
    {32, {kBig}},
    {33, {kBig}},
    {34, {kBig, 1}},
    {35, {kBig}},
    {36, {kBig, 1}},
    {37, {kBig, 72}},
    {38, {kBig}},
    {39, {kBig, 2, 16, "", "\n", " ", "."}},
    {40, {kBig}},
    {41, {kBig}},
    {42, {kBig}},
    {43, {kBig}},
    {44, {kBig}},
    {45, {kBig}, kNone, true},  // the input is not hexadecimal
    {46, {kBig, 46}},
    {47, {kBig}, false},
    {48, {kBig, 1}, false},
    {49, {kBig}},
    {50, {kBig, "*"}},
    {51, {kBig, "a", "b", "c", "d", kBig}},
    {52, {kBig, "a", "b", "c", "d"}},
    {53, {kBig, "a", "b", "c"}},
    {54, {kBig, "a", "b"}},
    {55, {kBig, kBig}},
    {56, {kBig}},
    // The mixed text holds no byte from 1 to 8, 14 to 17 or "!".
    {57, {kBig, "\x01"}, 0},
    {58, {kBig, 1, 8}, 0},
    {59, {kBig, 1, 8, 14, 15}, 0},
    {60, {kBig, 1, 8, 14, 15, 16, 17}, 0},
    {61, {kBig, "!", 1, 8}, 0},
    {62, {kBig, "!", 1, 8, 14, 15}, 0},
    {63, {kBig, "!", 1, 8, 14, 15, 16, 17}, 0},
};

void ExpectCleanCall(const json& out, const std::string& where) {
  EXPECT_FALSE(out.contains("error")) << where << ": " << out.value("error", "");
  EXPECT_EQ(out["faults"], json::array()) << where;
  EXPECT_EQ(out["live"], 0) << where;
  EXPECT_TRUE(out["exception"].is_null()) << where << ": " << out["exception"].dump();
}

// Calls every string row on the bytes under the tag; a row's answer is
// printed with its time.
void RunStringRows(Host& host, const std::string& hex, const char* enc, bool raw) {
  const json big = {{"hex", hex}, {"enc", enc}};
  for (const auto& c : kStringRows) {
    json args = json::array();
    for (const auto& a : c.args) args.push_back(a == kBig ? big : a);
    const auto started = std::chrono::steady_clock::now();
    const json out = host.CallRow(static_cast<size_t>(c.row), args);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string where = "row " + std::to_string(c.row) + " " + enc;
    std::printf("[ LARGE    ] %-12s %6.2f s\n", where.c_str(), seconds);
    ExpectCleanCall(out, where);
    if (!c.expected.is_null()) {
      EXPECT_EQ(out["result"], c.expected) << where;
    }
    if (raw && c.emptyForRawBytes) {
      EXPECT_TRUE(out["result"].is_null()) << where;
    } else if (!c.mayBeEmpty) {
      EXPECT_FALSE(out["result"].is_null()) << where << " gave the empty result";
    }
  }
}

TEST(DISABLED_LargeInputs, EveryStringRowRunsOn64MiBOfText) {
  auto host = LoadedHost();
  RunStringRows(*host, HexOf(Repeated(kTextUnit, k64MiB)), "utf8", false);
}

TEST(DISABLED_LargeInputs, EveryByteRowRunsOn64MiBOfRawBytes) {
  auto host = LoadedHost();
  const std::string bytes = Repeated(kRawUnit, k64MiB);
  const std::string hex = HexOf(bytes);
  RunStringRows(*host, hex, "unknown", true);
  // The memory-block and pointer rows on the same bytes.
  const json mbRows[] = {json::array({1, json::array({{{"mb", hex}}, 3})}),
                         json::array({4, json::array({{{"mb", hex}}, "?"})}),
                         json::array({7, json::array({{{"mb", hex}}})}),
                         json::array({0, json::array({{{"ptr", hex}}, static_cast<int64_t>(bytes.size()), 3})}),
                         json::array({3, json::array({{{"ptr", hex}}, static_cast<int64_t>(bytes.size()), "?"})})};
  for (const auto& r : mbRows) {
    const auto started = std::chrono::steady_clock::now();
    const json out = host->CallRow(r[0].get<size_t>(), r[1]);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string where = "row " + r[0].dump();
    std::printf("[ LARGE    ] %-12s %6.2f s\n", where.c_str(), seconds);
    ExpectCleanCall(out, where);
    EXPECT_FALSE(out["result"].is_null()) << where;
  }
}

// The markup encoders on texts a host string holds whose results it cannot:
// the exact size is counted before anything of that size is allocated, and
// the sized "OutOfMemoryException" is raised. Quotation marks grow the most:
// "&quot;" is six bytes of ASCII for HTML and six bytes of UTF-8 for XML of
// UTF-8 text; XML of text in another encoding is built from its UTF-32 form
// (four bytes a code point).
TEST(DISABLED_LargeInputs, MarkupEncodingsPastWhatAHostStringHoldsRaiseTheSizeOfTheResult) {
  if (AvailableMemory() < (size_t{4} << 30))
    GTEST_SKIP() << "needs 4 GiB of free memory, " << (AvailableMemory() >> 30) << " GiB available";
  auto host = LoadedHost();
  struct Case {
    size_t row, quotes;
    const char* message;
    uint32_t encoding = enc::kUTF8;
  } cases[] = {
      {29, 357913942, "Failed to allocate 2147483652 bytes of memory."},  // 6 x 357,913,942
      {31, 357913942, "Failed to allocate 2147483652 bytes of memory."},  // 6 x 357,913,942
      {31, 89478486, "Failed to allocate 2147483664 bytes of memory.", enc::kUTF16},  // 4 x 6 x 89,478,486
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    std::string quotes;
    if (c.encoding == enc::kUTF16) {
      quotes.assign(2 * c.quotes, '\0');
      for (size_t i = 0; i < quotes.size(); i += 2) quotes[i] = '"';  // UTF-16 in little-endian order
    } else {
      quotes.assign(c.quotes, '"');
    }
    REALstring s = host->NewString(quotes, c.encoding);
    auto encode = reinterpret_cast<REALstring (*)(REALstring, int64_t)>(host->registration().rows[c.row].function);
    const auto started = std::chrono::steady_clock::now();
    REALstring result = encode(s, 0);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ LARGE    ] row %-8zu %6.2f s\n", c.row, seconds);
    host->Release(s);
    EXPECT_EQ(result, nullptr);
    if (result) host->Release(result);
    const auto e = host->TakeException();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->className, "OutOfMemoryException");
    EXPECT_EQ(e->message, c.message);
    ExpectHostClean(*host);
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
    FAIL() << e->className << ": " << e->message;
  }
  ASSERT_NE(result, nullptr);
  const std::string out = host->MemoryBlockBytes(result);
  ASSERT_EQ(out.size(), kPast2G - 1);
  EXPECT_EQ(out.find_first_not_of('A'), kPast2G - 2);
  EXPECT_EQ(static_cast<uint8_t>(out.back()), uint8_t(0x7D - 64 - 42));
  host->Release(block);
  host->Release(result);
  ExpectHostClean(*host);
}

// yEnc decoding of a string past 2^31 bytes whose output is exactly the
// longest string the host can hold: the input is read past 2^31 (the escapes
// sit at its end) and the result is built, not given up as too long.
TEST(DISABLED_LargeInputs, YEncStringPast2GiB) {
  if (AvailableMemory() < (size_t{14} << 30))
    GTEST_SKIP() << "needs 14 GiB of free memory, " << (AvailableMemory() >> 30) << " GiB available";
  constexpr size_t kEscapes = 18;
  constexpr size_t kLongest = 0x7FFFFFFF;
  static_assert(kPast2G - kEscapes == kLongest);
  auto host = LoadedHost();
  REALstring data;
  {
    std::string input(kPast2G, 'k');
    for (size_t i = kPast2G - 2 * kEscapes; i < kPast2G; i += 2) input[i] = '=', input[i + 1] = 0x7D;
    data = host->NewString(input, enc::kUnknown);
  }
  auto decode = reinterpret_cast<REALstring (*)(REALstring)>(host->registration().rows[8].function);
  REALstring result = decode(data);
  host->Release(data);
  if (auto e = host->TakeException()) {
    if (result) host->Release(result);
    FAIL() << e->className << ": " << e->message;
  }
  ASSERT_NE(result, nullptr);
  {
    const std::string out = host->StringBytes(result);
    ASSERT_EQ(out.size(), kLongest);
    EXPECT_EQ(out.find_first_not_of('A'), kLongest - kEscapes);
    EXPECT_EQ(out.find_first_not_of(static_cast<char>(0x7D - 64 - 42), kLongest - kEscapes), std::string::npos);
  }
  host->Release(result);
  ExpectHostClean(*host);
}

// UTF-8 repair and string extraction read a memory block, and the same bytes
// through a pointer, past 2^31 bytes; a result that long cannot become a host
// string, so repair gives the empty string, and extraction returns its runs,
// whose lengths add up to the input without its zeros.
TEST(DISABLED_LargeInputs, MemoryBlockAndPointerReadersPast2GiB) {
  if (AvailableMemory() < (size_t{12} << 30))
    GTEST_SKIP() << "needs 12 GiB of free memory, " << (AvailableMemory() >> 30) << " GiB available";
  auto host = LoadedHost();
  std::string input(kPast2G, 'a');
  size_t zeros = 0;
  for (size_t i = 1000; i < kPast2G; i += size_t{1} << 28, ++zeros) input[i] = 0;  // nine runs
  REALmemoryBlock block = host->NewMemoryBlock(input);
  REALstring placeholder = host->NewString("?", enc::kUTF8);
  const auto& rows = host->registration().rows;

  auto expectRuns = [&](REALarray runs, const std::string& where) {
    ASSERT_NE(runs, nullptr) << where;
    size_t total = 0;
    const auto elements = host->ArrayElements(runs);
    for (REALstring run : elements) total += host->StringBytes(run).size();
    EXPECT_EQ(elements.size(), zeros + 1) << where;
    EXPECT_EQ(total, kPast2G - zeros) << where;
    host->Release(runs);
  };
  auto expectNoException = [&](const std::string& where) {
    if (auto e = host->TakeException()) ADD_FAILURE() << where << ": " << e->className << ": " << e->message;
  };

  auto checkBlock = reinterpret_cast<REALstring (*)(REALmemoryBlock, REALstring)>(rows[4].function);
  auto checkPointer = reinterpret_cast<REALstring (*)(void*, int64_t, REALstring)>(rows[3].function);
  for (REALstring repaired : {checkBlock(block, placeholder),
                              checkPointer(input.data(), static_cast<int64_t>(input.size()), placeholder)}) {
    expectNoException("repair");
    EXPECT_EQ(repaired, nullptr) << "a string past 2^31 bytes cannot be built";
    if (repaired) host->Release(repaired);
  }

  auto extractBlock = reinterpret_cast<REALarray (*)(REALmemoryBlock, int64_t)>(rows[1].function);
  expectRuns(extractBlock(block, 0), "memory block");
  expectNoException("memory block");
  auto extractPointer = reinterpret_cast<REALarray (*)(void*, int64_t, int64_t)>(rows[0].function);
  expectRuns(extractPointer(input.data(), static_cast<int64_t>(input.size()), 0), "pointer");
  expectNoException("pointer");

  host->Release(placeholder);
  host->Release(block);
  ExpectHostClean(*host);
}

// The encoders that multiply their input, on 2^30 control bytes (each one
// escaped): every result would pass the largest host string, and each method
// raises the sized failure from a count or the length alone, before it
// allocates anything of that size.
TEST(DISABLED_LargeInputs, MultiplyingEncodersRaiseThePastLimitSize) {
  if (AvailableMemory() < (size_t{6} << 30))
    GTEST_SKIP() << "needs 6 GiB of free memory, " << (AvailableMemory() >> 30) << " GiB available";
  constexpr size_t kInput = size_t{1} << 30;
  auto host = LoadedHost();
  REALstring data;
  {
    const std::string input(kInput, '\x01');
    data = host->NewString(input, enc::kUTF8);
  }
  const auto& rows = host->registration().rows;
  struct Case {
    int row;
    int64_t bytes;  // the size in the message; 0: a bound of at least 3 bytes per input byte
  };
  const Case cases[] = {
      {6, 3 * int64_t{kInput} + 12},  // "=01" per byte in "=?utf-8?Q?...?="
      {33, 3 * int64_t{kInput}},      // "%01" per byte
      {37, 0},                        // "=01" per byte and soft breaks: the counted bound
      {41, 2 * int64_t{kInput}},      // UTF-16 for the host
      {43, 2 * int64_t{kInput}},
      {44, 2 * int64_t{kInput}},      // two digits per byte
  };
  for (const auto& c : cases) {
    const std::string where = "row " + std::to_string(c.row);
    REALstring result = c.row == 37
                            ? reinterpret_cast<REALstring (*)(REALstring, int64_t)>(rows[37].function)(data, 72)
                            : reinterpret_cast<REALstring (*)(REALstring)>(rows[c.row].function)(data);
    EXPECT_EQ(result, nullptr) << where;
    if (result) host->Release(result);
    const auto e = host->TakeException();
    ASSERT_TRUE(e.has_value()) << where;
    EXPECT_EQ(e->className, "OutOfMemoryException") << where;
    int64_t bytes = c.bytes;
    if (!bytes) {
      const size_t digits = std::string("Failed to allocate ").size();
      bytes = std::stoll(e->message.substr(digits));
      EXPECT_GE(bytes, 3 * int64_t{kInput}) << where;
    }
    EXPECT_EQ(e->message, "Failed to allocate " + std::to_string(bytes) + " bytes of memory.") << where;
  }
  host->Release(data);
  ExpectHostClean(*host);
}

}  // namespace
