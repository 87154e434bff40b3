// Mail helpers: the e-mail subject encoder and the yEnc decoders end to end
// through the host.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/hex_of.h"
#include "tests/method_cases.h"
#include "tests/qzt_process.h"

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
}

TEST(MailSubject, NilAndEmpty) {
  EXPECT_EQ(Call("EncodeEmailSubjectQZT", {nullptr})["result"], nullptr);
  json empty = Call("EncodeEmailSubjectQZT", {{{"hex", ""}, {"enc", "utf8"}}});
  EXPECT_EQ(empty["same"], true);
  EXPECT_EQ(empty["exception"], nullptr);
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
  const std::vector<json> answers = RunQzt(switches + " batch", JsonLines({line})).Answers();
  return answers.size() == 1 ? answers[0] : json{{"error", "no answer"}};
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
