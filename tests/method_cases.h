// Tables of method calls with their expected answers, run through the
// harness, and the argument shapes the tables are written in.
#pragma once

#include <string>
#include <vector>

#include "tests/harness.h"

// A string argument holding exactly these bytes (hex), tagged enc.
inline json Bytes(const char* hex, const char* enc = "unknown") { return {{"hex", hex}, {"enc", enc}}; }
// A string argument holding text converted by the host into enc.
inline json Text(const char* text, const char* enc) { return {{"text", text}, {"enc", enc}}; }

// A call whose result is a string: its bytes in hex ("" for the empty string)
// and, when not empty, its encoding code.
struct StringResultCase {
  const char* name;
  json args;
  std::string hex;
  int64_t enc;
};

// A call whose result is an integer, a boolean or a double.
struct ValueResultCase {
  const char* name;
  json args;
  json expected;
};

// Each call must give its result and raise nothing.
inline void ExpectStringResults(const std::vector<StringResultCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    json out = Call(c.name, c.args);
    EXPECT_EQ(ResultHex(out), c.hex);
    if (!c.hex.empty()) {
      EXPECT_EQ(out["result"]["enc"], c.enc);
    }
    EXPECT_EQ(out["exception"], nullptr);
  }
}

inline void ExpectValueResults(const std::vector<ValueResultCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    json out = Call(c.name, c.args);
    EXPECT_EQ(out["result"], c.expected);
    EXPECT_EQ(out["exception"], nullptr);
  }
}

// Strings whose text the host will not convert to any other form: ill-formed
// UTF-8 tagged UTF-8, a lone surrogate in UTF-16, a value past U+10FFFF in
// UTF-32 and a byte above 0x7F tagged ASCII. Non-empty, so a method that read
// one as empty text would show it.
inline std::vector<json> NotConvertibleTexts() {
  return {Bytes("61FF62", "utf8"), Bytes("610000D86200", "utf16"), Bytes("0000110061000000", "utf32"),
          Bytes("61E9", "ascii")};
}

// A call that must raise exactly this exception; whatever it returns beside
// it is discarded by the host and not looked at.
struct RaisingCase {
  const char* name;
  json args;
  const char* className;
  std::string message;
};

inline void ExpectRaises(const std::vector<RaisingCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    json out = Call(c.name, c.args);
    EXPECT_EQ(out["exception"], json({{"class", c.className}, {"message", c.message}, {"errorNumber", 0}}));
  }
}
