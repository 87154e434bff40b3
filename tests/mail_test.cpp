// Mail helpers: the e-mail subject encoder and the yEnc decoders, as kernels
// and end to end through the host.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "encodings/mail.h"
#include "tests/each_path.h"
#include "tests/harness.h"
#include "tests/hex_of.h"
#include "tests/method_cases.h"

using namespace qzt;

namespace {

// Subjects that need no encoding come back as the very handle passed in.
TEST(MailSubject, PrintableAsciiIsReturnedAsTheSameString) {
  const json subjects[] = {"Hello World", "a_b=c", "what? =?x?= \x7F", {{"hex", "48692E"}, {"enc", "ascii"}}};
  for (const auto& subject : subjects) {
    SCOPED_TRACE(subject.dump());
    json out = Call("EncodeEmailSubjectQZT", json::array({subject}));
    EXPECT_EQ(out["same"], true);
    EXPECT_EQ(out["exception"], nullptr);
  }
  EXPECT_EQ(ResultText(Call("EncodeEmailSubjectQZT", {"Hello World"})), "Hello World");
}

TEST(MailSubject, EncodedWordTable) {
  const std::pair<json, std::string> cases[] = {
      {"Grüße", "=?utf-8?Q?Gr=C3=BC=C3=9Fe?="},
      {"ä a_b=c", "=?utf-8?Q?=C3=A4_a=5Fb=3Dc?="},
      // "?" and control bytes are escaped: a raw "?" would end the word, a
      // raw CR or LF would break the header line.
      {"a\tb", "=?utf-8?Q?a=09b?="},
      {"ä?", "=?utf-8?Q?=C3=A4=3F?="},
      {"Hi\r\nBcc: x@y", "=?utf-8?Q?Hi=0D=0ABcc:_x@y?="},
      {"é\x7F", "=?utf-8?Q?=C3=A9=7F?="},
      {{{"hex", "61000D0A62"}, {"enc", "ascii"}}, "=?utf-8?Q?a=00=0D=0Ab?="},  // a NUL hides nothing
      {{{"text", "é"}, {"enc", "latin1"}}, "=?utf-8?Q?=C3=A9?="},            // read as text
      {{{"text", "€"}, {"enc", "utf16"}}, "=?utf-8?Q?=E2=82=AC?="},
  };
  for (const auto& [subject, word] : cases) {
    SCOPED_TRACE(subject.dump());
    json out = Call("EncodeEmailSubjectQZT", json::array({subject}));
    EXPECT_EQ(ResultText(out), word);
    EXPECT_EQ(out["result"]["enc"], 0x600);
    EXPECT_EQ(out["same"], false);
    EXPECT_EQ(out["exception"], nullptr);
  }
  // The kernel into a buffer of exactly its counted length.
  const std::pair<std::string, std::string> words[] = {
      {std::string(1, '\0'), "=?utf-8?Q?=00?="}, {"a b_?\xFF", "=?utf-8?Q?a_b=5F=3F=FF?="}, {"", "=?utf-8?Q?" "?="}};
  for (const auto& [subject, word] : words) {
    std::vector<uint8_t> out(SubjectWordLength(subject));
    EXPECT_EQ(EncodeSubjectWord(subject, out.data()), out.data() + out.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), word);
  }
  EXPECT_TRUE(SubjectNeedsEncoding(std::string(1, '\0')));
  EXPECT_FALSE(SubjectNeedsEncoding(""));
}

TEST(MailSubject, NilAndEmpty) {
  EXPECT_EQ(Call("EncodeEmailSubjectQZT", {nullptr})["result"], nullptr);
  json empty = Call("EncodeEmailSubjectQZT", {{{"hex", ""}, {"enc", "utf8"}}});
  EXPECT_EQ(empty["same"], true);
  EXPECT_EQ(empty["exception"], nullptr);
}

// Random bytes with a given share of "=", CR and LF, so that escapes (runs of
// "=" too) fall on every position of the 16- and 64-byte blocks, their edges
// and the end included.
std::vector<uint8_t> RandomPayload(std::mt19937& rng, size_t n, unsigned specialPercent) {
  static constexpr uint8_t kSpecial[] = {'=', '=', '\r', '\n'};
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = rng() % 100 < specialPercent ? kSpecial[rng() % 4] : static_cast<uint8_t>(rng());
  return v;
}

TEST(MailYDecodeKernel, EveryPathMatchesScalarOnRandomInput) {
  std::mt19937 rng(42);
  for (const unsigned percent : {0u, 1u, 5u, 30u, 60u, 90u}) {
    for (size_t n = 0; n <= 300; ++n) {
      const std::vector<uint8_t> in = RandomPayload(rng, n, percent);
      std::vector<uint8_t> plain(n);
      plain.resize(YDecodeScalar(in.data(), n, plain.data()));
      ForEachPath(kYDecodePaths, [&](const auto& path) {
        // Exact-size buffers: a read or write past either end shows under
        // the sanitizers.
        std::vector<uint8_t> fast(n);
        fast.resize(path.run(in.data(), n, fast.data()));
        ASSERT_EQ(fast, plain) << "n " << n << " percent " << percent;
      });
      std::vector<uint8_t> best(n);
      best.resize(YDecode(in.data(), n, best.data()));
      ASSERT_EQ(best, plain) << "n " << n << " percent " << percent;
    }
  }
}

TEST(MailYDecodeKernel, Table) {
  const auto repeated = [](const std::string& piece, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += piece;
    return s;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"\x2A\x29", "00FF"},
      {"=\x6A", "00"},
      {"=y", "0F"},
      {"==", "D3"},
      {"\r\n", "E3E0"},
      {"=", ""},
      {"a=", "37"},
      {std::string(15, '*') + "=", std::string(30, '0')},
      {std::string(16, '*') + "=", std::string(32, '0')},
      {std::string(15, '*') + "=y", std::string(30, '0') + "0F"},
      {std::string(63, '*') + "=", std::string(126, '0')},
      {std::string(63, '*') + "=y" + std::string(64, '*'), std::string(126, '0') + "0F" + std::string(128, '0')},
      {std::string(65, '=') + "y", repeated("D3", 32) + "0F"},  // a run of "=" across a block edge
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string& in = c.first;  // names, not bindings: lambdas capture them
    const std::string& out = c.second;
    SCOPED_TRACE(HexOf(in));
    const auto check = [&](YDecodeFn* decode) {
      std::vector<uint8_t> bytes(in.begin(), in.end()), result(in.size());
      const size_t n = decode(bytes.data(), bytes.size(), result.data());
      EXPECT_EQ(HexOf(std::string(result.begin(), result.begin() + n)), out);
    };
    check(YDecodeScalar);
    ForEachPath(kYDecodePaths, [&](const auto& path) { check(path.run); });
  }
}

TEST(MailYDecodeMethods, StringAndMemoryBlockTable) {
  struct Case {
    std::string hex;  // input bytes
    std::string out;  // decoded bytes, "" for the empty result
    int enc;          // the string result's encoding code
  } cases[] = {
      {"2A29", "00FF", 0xFFFF},
      {"3D6A", "00", 0x600},
      {"3D79", "0F", 0x600},
      {"6B8C", "4162", 0x600},
      {"6B3D", "41", 0x600},  // a trailing "=" gives nothing
      {"3D", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    json s = Call("_yDecodeStringQZT", {{{"hex", c.hex}}});
    EXPECT_EQ(ResultHex(s), c.out);
    if (!c.out.empty()) {
      EXPECT_EQ(s["result"]["enc"], c.enc);
    }
    EXPECT_EQ(s["exception"], nullptr);
    json m = Call("_yDecodeMemoryQZT", {{{"mb", c.hex}}});
    EXPECT_EQ(m["result"], c.out.empty() ? json(nullptr) : json({{"mb", c.out}}));
    EXPECT_EQ(m["exception"], nullptr);
  }
  EXPECT_EQ(Call("_yDecodeStringQZT", {nullptr})["result"], nullptr);
  EXPECT_EQ(Call("_yDecodeMemoryQZT", {nullptr})["result"], nullptr);
  // Whatever the string's tag, its stored bytes are decoded.
  EXPECT_EQ(ResultHex(Call("_yDecodeStringQZT", {{{"text", "k"}, {"enc", "utf16"}}})), "41D6");
}

// One batch line through the qzt tool with host switches, for a host unlike
// the default one.
json BatchOnHost(const std::string& switches, const json& line) {
  char inputPath[] = "/tmp/qzt-mail-XXXXXX";
  const int fd = mkstemp(inputPath);
  if (fd < 0) return {{"error", "no temporary file"}};
  close(fd);
  std::ofstream(inputPath) << line.dump() << "\n";
  const std::string command = std::string(QZT_TOOL_PATH) + " " + switches + " batch < " + inputPath;
  std::string answer;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) answer += buffer;
    pclose(pipe);
  }
  std::remove(inputPath);
  return answer.empty() ? json{{"error", "no answer"}} : json::parse(answer);
}

TEST(MailYDecodeMethods, MemoryBlockTheHostCannotCreateRaisesOutOfMemory) {
  for (const char* switches : {"--hide newMemoryBlock", "--host-version 2016.0 --hide newMemoryBlock"}) {
    SCOPED_TRACE(switches);
    const json out = BatchOnHost(switches, {{"call", "_yDecodeMemoryQZT"}, {"args", {{{"mb", "6B3D798C"}}}}});
    ASSERT_FALSE(out.contains("error")) << out.dump();
    EXPECT_EQ(out["result"], nullptr);
    EXPECT_EQ(out["exception"], json({{"class", "OutOfMemoryException"},
                                      {"message", "Failed to allocate a memoryblock with 3 bytes in size."},
                                      {"errorNumber", 0}}));
    EXPECT_EQ(out["live"], 0);
    EXPECT_EQ(out["faults"], json::array());
  }
}

TEST(MailMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"EncodeEmailSubjectQZT", {"Grüße"}},
      {"EncodeEmailSubjectQZT", {"Hello World"}},
      {"EncodeEmailSubjectQZT", {{{"text", "é a"}, {"enc", "latin1"}}}},
      {"_yDecodeStringQZT", {{{"hex", "6B3D798C"}}}},
      {"_yDecodeMemoryQZT", {{{"mb", "6B3D798C"}}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
