// Text the host cannot give in the form an encoding method reads: the text
// methods raise and name the form, never answer as if the text were empty;
// the byte methods never ask for a form, so the same bytes answer the same
// whatever their tag says.
#include <string>

#include "tests/method_cases.h"

namespace {

// Strings whose tag promises a text the bytes do not hold, and text beyond
// ASCII for the one method that reads ASCII.
const json kIllFormedUtf8 = Bytes("61FF62", "utf8");
const json kLoneSurrogateUtf16 = Bytes("610000D86200", "utf16");
const json kLoneSurrogateUtf32 = Bytes("6100000000D80000", "utf32");
const json kHighByteAscii = Bytes("41E9", "ascii");

TEST(EncodingTextForms, TextMethodsRaiseAndNameTheForm) {
  struct Case {
    const char* method;
    const char* form;
    json argument;
  };
  const Case cases[] = {
      {"DecodingFromHexQZT", "ASCII", kIllFormedUtf8},
      {"DecodingFromHexQZT", "ASCII", kLoneSurrogateUtf16},
      {"DecodingFromHexQZT", "ASCII", kLoneSurrogateUtf32},
      {"DecodingFromHexQZT", "ASCII", kHighByteAscii},
      {"DecodingFromHexQZT", "ASCII", "41\u00e9"},  // well formed, but not ASCII
      {"EncodingToISO8859QZT", "UTF-16", kIllFormedUtf8},
      {"EncodingToISO8859QZT", "UTF-16", kLoneSurrogateUtf16},
      {"EncodingToISO8859QZT", "UTF-16", kLoneSurrogateUtf32},
      {"EncodingToISO8859QZT", "UTF-16", kHighByteAscii},
      {"EncodingToCP1252QZT", "UTF-16", kIllFormedUtf8},
      {"EncodingToCP1252QZT", "UTF-16", kLoneSurrogateUtf16},
      {"EncodingToCP1252QZT", "UTF-16", kLoneSurrogateUtf32},
      {"EncodingToCP1252QZT", "UTF-16", kHighByteAscii},
      {"EncodeEmailSubjectQZT", "UTF-8", kIllFormedUtf8},
      {"EncodeEmailSubjectQZT", "UTF-8", kLoneSurrogateUtf16},
      {"EncodeEmailSubjectQZT", "UTF-8", kLoneSurrogateUtf32},
      {"EncodeEmailSubjectQZT", "UTF-8", kHighByteAscii},
      {"SQLReplaceBooleanQZT", "UTF-8", kIllFormedUtf8},
      {"SQLReplaceBooleanQZT", "UTF-8", kLoneSurrogateUtf16},
      {"SQLReplaceBooleanQZT", "UTF-8", kLoneSurrogateUtf32},
      {"SQLReplaceBooleanQZT", "UTF-8", kHighByteAscii},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.argument.dump());
    const json out = Call(c.method, json::array({c.argument}));
    EXPECT_TRUE(out["result"].is_null()) << out.dump();
    EXPECT_EQ(out["exception"]["class"], "RuntimeException");
    EXPECT_EQ(out["exception"]["message"], std::string("The text could not be converted to ") + c.form + ".");
  }
}

TEST(EncodingTextForms, ByteMethodsAnswerFromTheBytesWhateverTheTag) {
  const std::pair<const char*, json> calls[] = {
      {"EncodingToURLQZT", {"$"}},
      {"EncodingToURLQZT", {"$", 1}},
      {"DecodingFromURLQZT", {"$"}},
      {"EncodingToQuotedPrintableQZT", {"$", 72}},
      {"DecodingFromQuotedPrintableQZT", {"$"}},
      {"EncodingToHexQZT", {"$"}},
      {"DecodingFromISO8859QZT", {"$"}},
      {"DecodingFromCP1252QZT", {"$"}},
      {"DecodingFromMySQLQZT", {"$"}},
      {"HexstringQZT", {"$", 2, 4, "", "|", " ", ""}},
  };
  for (const json& argument : {kIllFormedUtf8, kLoneSurrogateUtf16, kLoneSurrogateUtf32, kHighByteAscii})
    for (const auto& [method, shape] : calls) {
      SCOPED_TRACE(std::string(method) + " " + argument.dump());
      json tagged = shape, raw = shape;
      tagged[0] = argument;
      raw[0] = Bytes(argument["hex"].get<std::string>().c_str());
      const json out = Call(method, tagged);
      EXPECT_TRUE(out["exception"].is_null()) << out.dump();
      EXPECT_FALSE(out["result"].is_null());
      EXPECT_EQ(out["result"], Call(method, raw)["result"]);
    }
}

}  // namespace
