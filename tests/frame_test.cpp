// The plugin frame against the strict host: start-up and registration on every
// kind of host, entry-point lookups, building host strings, exceptions, memory
// blocks, arrays and the text views.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "chars/utf16.h"
#include "host/host.h"
#include "host/state.h"
#include "host/text_encodings.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/memory_blocks.h"
#include "plugin/method_table.h"
#include "plugin/string_arrays.h"
#include "tests/harness.h"
#include "text/views.h"

using namespace qzt::internal;

using namespace qzt;

// The plugin's start-up function, linked into this program. InProcess hands it to the host, so the
// plugin starts against a test host just as a loaded copy would.
extern "C" void REALPluginMain(host_fn::Resolver resolver);

namespace {

using qzthost::Host;
using qzthost::Options;

// Options for a host that loads the built plugin from QZT_PLUGIN_PATH. The version defaults to
// 2024.0, and std::nullopt leaves the host without a version.
Options Loaded(std::optional<double> version = 2024.0) {
  Options o;
  o.hostVersion = version;
  o.pluginPath = QZT_PLUGIN_PATH;
  return o;
}

// One expected declaration per line, in registration order. If the file cannot be opened the list
// is empty and the size assertion in the test fails.
std::vector<std::string> ExpectedDeclarations() {
  std::ifstream file(std::string(QZT_SOURCE_DIR) + "/tests/data/declarations.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The lookup log records each entry-point name the plugin asked for, in order and with repeats, so
// counting a name tells how many times it was resolved.
size_t CountLookups(const Host& host, const std::string& name) {
  const auto& log = host.lookupLog();
  return static_cast<size_t>(std::count(log.begin(), log.end(), name));
}

// ---------------------------------------------------------------- start-up

TEST(FrameStartup, InterfaceVersionAndRegistrationPathFollowTheHostVersion) {
  // Versions below 2012 get interface 9, those below 2013 get 10, 2013.0 up to 2013.03 gets 11, up
  // to 2013.04 gets 12, and later versions get 13. Module registration is used only from 2013.0 to
  // below 3000.0. From 3000.0 on, methods register one by one again, still with interface 13. For
  // example, 2013.039 gets 12, since it is still below 2013.04.
  struct Case {
    std::optional<double> version;
    int32_t interfaceVersion;
    bool module;
  } cases[] = {
      {std::nullopt, 9, false}, {0.0, 9, false},      {2011.9, 9, false},      {2012.0, 10, false},
      {2012.99, 10, false},     {2013.0, 11, true},   {2013.02, 11, true},     {2013.03, 12, true},
      {2013.039, 12, true},     {2013.04, 13, true},  {2024.0, 13, true},      {2999.99, 13, true},
      {3000.0, 13, false},      {5000.0, 13, false},
  };
  const auto declarations = ExpectedDeclarations();
  ASSERT_EQ(declarations.size(), static_cast<size_t>(kMethodCount));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "no version");
    Host host(Loaded(c.version));
    const auto& reg = host.registration();
    EXPECT_EQ(reg.interfaceVersion, c.interfaceVersion);
    EXPECT_EQ(reg.module, c.module);
    EXPECT_EQ(reg.methods, !c.module);
    ASSERT_EQ(reg.rows.size(), declarations.size());
    for (size_t i = 0; i < declarations.size(); ++i) {
      EXPECT_EQ(reg.rows[i].declaration, declarations[i]) << "row " << i;
      EXPECT_EQ(reg.rows[i].flags, c.module ? 20u : 4u) << "row " << i;
      EXPECT_EQ(reg.rows[i].setter, nullptr);
      EXPECT_NE(reg.rows[i].function, nullptr);
      EXPECT_TRUE(reg.rows[i].parsed.has_value()) << "row " << i;
    }
    if (c.module) {
      EXPECT_EQ(reg.moduleName, "StringGlobalsQZT");
      EXPECT_EQ(reg.moduleCount, kMethodCount);
      EXPECT_EQ(reg.moduleVersion, static_cast<uint32_t>(c.interfaceVersion));
    }
    // The two decoders are one function under two names.
    EXPECT_EQ(reg.rows[30].function, reg.rows[32].function);
    EXPECT_EQ(host.faults(), std::vector<std::string>{});
  }
}

// Hiding the version entry point makes the plugin act as it does with no version: interface 9, and
// every method registered one by one.
TEST(FrameStartup, NoVersionEntryPointStillRegistersOneByOne) {
  Options o = Loaded();
  o.hidden = {"REALGetRBVersion"};
  Host host(o);
  EXPECT_EQ(host.registration().interfaceVersion, 9);
  EXPECT_TRUE(host.registration().methods);
  EXPECT_EQ(host.registration().rows.size(), static_cast<size_t>(kMethodCount));
}

// The host version picks the path that needs the hidden entry point: 2024.0 registers a module and
// 2012.0 registers methods. Without that entry point nothing is registered, and the name is looked
// up exactly once rather than once per method.
TEST(FrameStartup, MissingRegistrationEntryPointsRegisterNothingAndAskOnce) {
  for (const char* hidden : {"PluginRegisterModule", "PluginRegisterMethod"}) {
    SCOPED_TRACE(hidden);
    Options o = Loaded(std::string(hidden) == "PluginRegisterModule" ? 2024.0 : 2012.0);
    o.hidden = {hidden};
    Host host(o);
    EXPECT_TRUE(host.registration().rows.empty());
    EXPECT_EQ(CountLookups(host, hidden), 1u);
  }
}

// Start-up asks for exactly these names in this order; the last one depends on the registration
// path. No other name is looked up before the first call.
TEST(FrameStartup, OnlyTableNamesAreLookedUpAtStartUp) {
  {
    Host host(Loaded());
    const std::vector<std::string> expected = {"REALGetRBVersion", "RegisterPluginVersion", "REALinRuntime",
                                               "PluginRegisterModule"};
    EXPECT_EQ(host.lookupLog(), expected);
  }
  Host old(Loaded(2012.0));
  const std::vector<std::string> expectedOld = {"REALGetRBVersion", "RegisterPluginVersion", "REALinRuntime",
                                                "PluginRegisterMethod"};
  EXPECT_EQ(old.lookupLog(), expectedOld);
}

// Start-up with a null resolver leaves the stored resolver null.
TEST(FrameStartup, NullResolverSettlesTheVersionAndRegistersNothing) {
  REALPluginMain(nullptr);
  EXPECT_EQ(gResolver, nullptr);
}

// ---------------------------------------------------------------- lookups

TEST(FrameLookups, FlaggedEntryPointsAreAskedOnceEvenWhenMissing) {
  // REALLockString is reported absent on its first lookup. Over three calls, each of these names
  // is still resolved only once, so a failed lookup is remembered rather than retried, and the
  // string is still read without a lock.
  Options o = Loaded();
  o.missingFirst = {{"REALLockString", 1}};
  Host host(o);
  // Clearing the log leaves only the lookups the calls themselves make.
  host.ClearLookupLog();
  for (int i = 0; i < 3; ++i) {
    json out = host.Batch({{"call", "EncodingToURLQZT"}, {"args", {"a b"}}});
    // Without a lock the string is still read.
    EXPECT_EQ(out["result"]["text"], "a%20b");
    EXPECT_EQ(out["live"], 0);
    EXPECT_EQ(out["faults"], json::array());
  }
  for (const char* name : {"REALLockString", "StringGetCString", "REALLoadGlobalMethod",
                           "REALBuildString", "REALSetStringEncoding"})
    EXPECT_EQ(CountLookups(host, name), 1u) << name;
}

// The second call passes a UTF-16 argument, so more of the string paths run. Every name looked up,
// at start-up or in either call, must appear in this table, and the host must record no faults.
TEST(FrameLookups, EveryLookupNamesAnEntryPointOfTheTable) {
  Host host(Loaded());
  for (const char* line : {R"({"call": "EncodingToURLQZT", "args": ["a"]})",
                           R"({"call": "DecodingFromHexQZT", "args": [{"text": "41", "enc": "utf16"}]})"})
    host.Batch(json::parse(line));
  static const std::set<std::string> table = {
      "REALGetRBVersion", "RegisterPluginVersion", "REALinRuntime", "PluginRegisterModule", "PluginRegisterMethod",
      "REALLockString", "REALUnlockString", "StringGetCString", "REALLoadGlobalMethod", "REALGetStringEncoding",
      "PluginGetStringData", "PluginDisposeStringData", "REALBuildString", "REALBuildStringWithEncoding",
      "REALSetStringEncoding", "REALConvertString", "PluginNewInstance", "REALSetPropValueString",
      "REALSetPropValueInteger", "RuntimeRaiseException", "REALLockObject", "REALUnlockObject",
      "REALLoadObjectMethod", "newMemoryBlock", "PluginCallFunctionWithExceptionHandler", "memoryBlockGetPtr",
      "memoryBlockGetSize", "RuntimeArrayCreateSingleDimBoundedArray", "RuntimeUBound",
      "PluginStringArrayInsertProc"};
  for (const auto& name : host.lookupLog()) EXPECT_TRUE(table.count(name)) << name;
  EXPECT_EQ(host.faults(), std::vector<std::string>{});
}

// Each case hides one entry point from a fresh host and runs one call. A reader that cannot get
// bytes raises, naming the form it wanted, and never answers as if the text were empty. A nil
// argument, a text the host converts, and a call without strings still answer.
TEST(FrameLookups, MissingEntryPointsGiveNeutralResultsOrRaise) {
  // Without "REALBuildString" not even the message can be built.
  const json outOfMemory = {{"class", "OutOfMemoryException"}, {"message", ""}, {"errorNumber", 0}};
  // Builds the exception a reader raises when it cannot get its form, for example "The text could
  // not be converted to UTF-8.", always with error number 0.
  auto notConverted = [](const char* form) {
    return json{{"class", "RuntimeException"},
                {"message", std::string("The text could not be converted to ") + form + "."},
                {"errorNumber", 0}};
  };
  const json notASCII = notConverted("ASCII"), notBytes = notConverted("bytes");
  // Builds a batch line from a method name and its arguments.
  auto call = [](const char* name, json args) { return json{{"call", name}, {"args", std::move(args)}}; };
  struct Case {
    const char* hidden;
    json line;
    json result;     // expected result
    json exception;  // expected exception
  } cases[] = {
      // Without the byte pointer or the byte length (LenB, loaded through
      // "REALLoadGlobalMethod") no string can be read: a reader raises
      // rather than take the string as empty, and names the form it wanted.
      {"StringGetCString", call("EncodingToURLQZT", {"abc"}), nullptr, notBytes},
      {"LenB", call("EncodingToHexQZT", {"Hello"}), nullptr, notBytes},
      {"REALLoadGlobalMethod", call("EncodingToHexQZT", {"Hello"}), nullptr, notBytes},
      {"LenB", call("EncodingToHexQZT", {{{"hex", ""}}}), nullptr, notBytes},  // empty or unread: unknown
      {"LenB", call("CheckUTF8QZT", {"abc", "?"}), nullptr, notBytes},
      {"StringGetCString", call("EncodingToHTMLQZT", {"a<b"}), nullptr, notConverted("UTF-32")},
      {"LenB", call("RemoveHTMLTagsQZT", {"<b>x</b>"}), nullptr, notConverted("UTF-8")},
      {"LenB", call("UnicodeStringQZT", {"abc"}), nullptr, notConverted("UTF-16")},
      {"REALLoadGlobalMethod", call("NativeStringQZT", {{{"text", "abc"}, {"enc", "utf16"}}}), nullptr,
       notConverted("UTF-8")},
      // Nil needs no reading, text the host converts is not read as bytes,
      // and a method without strings needs neither.
      {"LenB", call("EncodingToHexQZT", {nullptr}), nullptr, nullptr},
      {"StringGetCString",
       call("DecodingFromHexQZT", {{{"text", "41"}, {"enc", "utf16"}}}),
       {{"hex", "41"}, {"enc", 1536}, {"text", "A"}},
       nullptr},
      {"LenB", call("StrQZT", {1.5}), {{"hex", "312E3530"}, {"enc", 1536}, {"text", "1.50"}}, nullptr},
      // A result that cannot be built is a failure, not the empty string.
      {"REALBuildString", {{"call", "EncodingToURLQZT"}, {"args", {"abc"}}}, nullptr, outOfMemory},
      // No encoding entry point: the text is taken as ASCII-compatible.
      {"REALGetStringEncoding",
       {{"call", "DecodingFromHexQZT"}, {"args", {"4142"}}},
       {{"hex", "4142"}, {"enc", 1536}, {"text", "AB"}},
       nullptr},
      // The host cannot deliver the view a method reads: the method says so.
      {"PluginGetStringData",
       {{"call", "DecodingFromHexQZT"}, {"args", {{{"text", "4142"}, {"enc", "utf16"}}}}},
       nullptr,
       notASCII},
  };
  // Each case gets a fresh host, so a hidden entry point affects only that case. Result and
  // exception must both match, and no object may be left alive.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hidden);
    Options o = Loaded();
    o.hidden = {c.hidden};
    Host host(o);
    json out = host.Batch(c.line);
    EXPECT_EQ(out["result"], c.result) << out.dump();
    EXPECT_EQ(out["exception"], c.exception) << out.dump();
    EXPECT_EQ(out["live"], 0);
    EXPECT_EQ(out["faults"], json::array());
  }
}

// With no entry point to set the encoding, the result still holds the right bytes, "a%20b"; only
// the tag is left as the host gives it.
TEST(FrameLookups, WithoutSetStringEncodingTheResultKeepsTheHostDefault) {
  Options o = Loaded();
  o.hidden = {"REALSetStringEncoding"};
  Host host(o);
  json out = host.Batch({{"call", "EncodingToURLQZT"}, {"args", {"a b"}}});
  EXPECT_EQ(ResultHex(out), "6125323062");
  EXPECT_EQ(out["live"], 0);
}

// ------------------------------------------------- in-process frame helpers

// A host with the plugin's code linked into this test program, started the way
// the host starts a loaded plugin.
class InProcess : public ::testing::Test {
 protected:
  // The previous host is destroyed before the new one is made, so two hosts never exist at once.
  // The plugin's start-up then runs against the new host, and the log is cleared so a test sees
  // only its own lookups.
  void Start(Options o = {}) {
    host_.reset();
    host_ = std::make_unique<Host>(o);
    host_->Start(REALPluginMain);
    host_->ClearLookupLog();
  }
  void SetUp() override { Start(); }
  // Closes the current call, then requires no host faults and no live objects. Every test must
  // therefore release each handle it keeps. With no host there is nothing to check.
  void TearDown() override {
    if (!host_) return;
    host_->EndCall();
    EXPECT_EQ(host_->faults(), std::vector<std::string>{});
    EXPECT_EQ(host_->LiveObjects(), 0u);
    host_.reset();
  }
  // Takes ownership of a handle for the test: its bytes and encoding, released.
  struct Built {
    bool null;
    std::string bytes;
    uint32_t encoding;
  };
  // A null handle comes back flagged as null with no bytes. Otherwise the bytes and encoding are
  // copied out and the handle is released, so the caller owns nothing after Take.
  Built Take(REALstring s) {
    if (!s) return {true, "", 0};
    Built b{false, host_->StringBytes(s), host_->StringEncoding(s)};
    host_->Release(s);
    return b;
  }
  std::unique_ptr<Host> host_;
};

// The units' bytes in this machine's native order, four bytes per unit here and two in Units16.
std::string Units32(std::initializer_list<uint32_t> units) {
  return std::string(reinterpret_cast<const char*>(std::data(units)), 4 * units.size());
}
std::string Units16(std::initializer_list<uint16_t> units) {
  return std::string(reinterpret_cast<const char*>(std::data(units)), 2 * units.size());
}

// ---------------------------------------------------------------- building

using FrameBuild = InProcess;

// Pure ASCII bytes tagged unknown, Mac Roman, Latin-1 or CP1252 come back tagged ASCII. A UTF-8
// tag is kept. Non-ASCII bytes keep their tag, so 0xE9 stays unknown or Latin-1.
TEST_F(FrameBuild, AsciiResultsAreTaggedAsciiEmptyGivesNullOversizedThrows) {
  struct Case {
    std::string bytes;
    uint32_t encoding;
    uint32_t expected;
  } cases[] = {
      {"abc", enc::kUnknown, enc::kASCII}, {"abc", enc::kMacRoman, enc::kASCII}, {"abc", enc::kLatin1, enc::kASCII},
      {"abc", enc::kCP1252, enc::kASCII},  {"\xE9", enc::kUnknown, enc::kUnknown},
      {"\xE9", enc::kLatin1, enc::kLatin1}, {"abc", enc::kUTF8, enc::kUTF8},       {"abc", enc::kASCII, enc::kASCII},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes + " " + std::to_string(c.encoding));
    Built b = Take(REALBuildUnicodeString(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), c.encoding));
    ASSERT_FALSE(b.null);
    EXPECT_EQ(b.bytes, c.bytes);
    EXPECT_EQ(b.encoding, c.expected);
  }
  // A zero or negative length, or a null pointer, builds nothing and returns a null handle rather
  // than an empty string.
  EXPECT_TRUE(Take(REALBuildUnicodeString("abc", 0, enc::kUTF8)).null);
  EXPECT_TRUE(Take(REALBuildUnicodeString("abc", -1, enc::kUTF8)).null);
  EXPECT_TRUE(Take(REALBuildUnicodeString(nullptr, 3, enc::kUTF8)).null);
  // Past what a host string holds: the sized allocation failure, nothing built.
  try {
    REALBuildUnicodeString("abc", int64_t{0x80000000}, enc::kUTF8);
    ADD_FAILURE() << "no exception for a result past 0x7FFFFFFF bytes";
  } catch (const SizedOutOfMemory& e) {
    EXPECT_EQ(e.bytes(), int64_t{0x80000000});
  }
}

// Each version restarts the host. UTF-16 units 0041 D83D DE00 and UTF-32 units 41 1F600 both come
// back as "A" followed by the four UTF-8 bytes of U+1F600, tagged UTF-8.
TEST_F(FrameBuild, UnicodeInputComesBackAsUtf8OnEveryHost) {
  const std::string smiley = "\xF0\x9F\x98\x80";
  for (double version : {2024.0, 2013.0, 2012.0, 2011.0}) {
    SCOPED_TRACE(version);
    Options o;
    o.hostVersion = version;
    Start(o);
    const std::string utf16 = Units16({0x41, 0xD83D, 0xDE00});
    Built b16 = Take(REALBuildUnicodeString(utf16.data(), static_cast<int64_t>(utf16.size()), enc::kUTF16));
    EXPECT_EQ(b16.bytes, "A" + smiley);
    EXPECT_EQ(b16.encoding, enc::kUTF8);
    const std::string utf32 = Units32({0x41, 0x1F600});
    Built b32 = Take(REALBuildUnicodeString(utf32.data(), static_cast<int64_t>(utf32.size()), enc::kUTF32));
    EXPECT_EQ(b32.bytes, "A" + smiley);
    EXPECT_EQ(b32.encoding, enc::kUTF8);
    // Each round's call is closed before the next Start replaces the host.
    host_->EndCall();
  }
}

// With 2012.0, the units 1F600, D800 and 110000 give F0 9F 98 80 for the emoji, nothing for the
// lone surrogate, and EF BF BD for the replacement.
TEST_F(FrameBuild, OlderHostsConvertUtf32UnitByUnit) {
  Options o;
  o.hostVersion = 2012.0;
  Start(o);
  // Surrogates are dropped, values past U+10FFFF become U+FFFD.
  const std::string units = Units32({0x1F600, 0xD800, 0x110000});
  Built b = Take(REALBuildUnicodeString(units.data(), static_cast<int64_t>(units.size()), enc::kUTF32));
  EXPECT_EQ(b.bytes, "\xF0\x9F\x98\x80\xEF\xBF\xBD");
  // Only whole units: 7 bytes are one unit.
  const std::string seven = Units32({0x42, 0x43}).substr(0, 7);
  // The one whole unit is 0x42, "B"; the three bytes left over from 0x43 are ignored.
  EXPECT_EQ(Take(REALBuildUnicodeString(seven.data(), 7, enc::kUTF32)).bytes, "B");
  // Past the stack buffer's size, the heap takes over with the same result.
  std::string many;
  for (int i = 0; i < 300; ++i) many += Units32({0x10000u + i});
  // 300 code points from U+10000 each take four UTF-8 bytes, so 1200 bytes in all; U+10000 itself
  // is F0 90 80 80.
  Built big = Take(REALBuildUnicodeString(many.data(), static_cast<int64_t>(many.size()), enc::kUTF32));
  EXPECT_EQ(big.bytes.size(), 300u * 4);
  EXPECT_EQ(big.bytes.substr(0, 4), "\xF0\x90\x80\x80");
}

TEST_F(FrameBuild, CodePointsAreBuiltAsTheHostBuildsTheirUtf32) {
  // Scalar values are written as UTF-8 by the plugin; surrogates and values
  // past U+10FFFF go to the host, which refuses them or (older hosts) drops
  // or replaces them. Either way the same string or the same exception.
  std::vector<std::vector<uint32_t>> texts = {
      {0x41}, {0x41, 0xE9, 0x20AC, 0x1F600, 0x0}, {0xFEFF, 0x10FFFF, 0xFFFE}, {0x41, 0xD800, 0x42}, {0xDFFF},
      {0x110000, 0x41}};
  std::vector<uint32_t> longText;
  // Every fifth code point, starting at i = 0, is 0x4E00 + i, and the rest are lowercase letters.
  // For example, i = 0 gives 0x4E00 and i = 1 gives 0x62, "b".
  for (uint32_t i = 0; i < 1000; ++i) longText.push_back(i % 5 ? 0x61 + i % 26 : 0x4E00 + i);
  texts.push_back(longText);
  // Turns a build into one comparable string: the bytes and tag, or the exception's type name and
  // message. If the two paths throw, they must throw the same type with the same message.
  auto outcome = [this](auto build) -> std::string {
    try {
      Built b = Take(build());
      return b.bytes + " tagged " + std::to_string(b.encoding);
    } catch (const std::exception& e) {
      return std::string(typeid(e).name()) + ": " + e.what();
    }
  };
  for (double version : {2024.0, 2013.0, 2012.0, 2011.0}) {
    Options o;
    o.hostVersion = version;
    Start(o);
    for (const auto& text : texts) {
      SCOPED_TRACE(::testing::Message() << version << " " << ::testing::PrintToString(text));
      const std::string units(reinterpret_cast<const char*>(text.data()), 4 * text.size());
      const std::string viaHost = outcome([&] {
        return REALBuildUnicodeString(units.data(), static_cast<int64_t>(units.size()), enc::kUTF32);
      });
      std::u32string points(text.begin(), text.end());
      const std::string own = outcome([&] { return REALBuildUnicodeStringFromCodePoints(points.data(), points.size()); });
      EXPECT_EQ(own, viaHost);
    }
    host_->EndCall();
  }
}

// 1000 code points from U+10000 each need a surrogate pair, so 2000 units, and out is sized for
// exactly that. U+10000 becomes D800 DC00.
TEST_F(FrameBuild, OlderHostsConvertUtf32BeyondTheStackBufferWithoutOverflow) {
  std::vector<uint32_t> units(1000);
  for (size_t i = 0; i < units.size(); ++i) units[i] = 0x10000u + static_cast<uint32_t>(i);
  std::vector<uint16_t> out(2 * units.size());
  EXPECT_EQ(UTF32ToUTF16ForOldHosts(units.data(), units.size(), out.data()), 2 * units.size());
  EXPECT_EQ(out[0], 0xD800);
  EXPECT_EQ(out[1], 0xDC00);
}

// ---------------------------------------------------------------- exceptions

using FrameErrors = InProcess;

// RaiseException leaves the exception pending on the host, and TakeException removes it, so each
// raise is read once. A null message arrives as the empty string.
TEST_F(FrameErrors, ExceptionCarriesMessageAndErrorNumberZero) {
  RaiseException("OutOfBoundsException", "x");
  auto e = host_->TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->className, "OutOfBoundsException");
  EXPECT_EQ(e->message, "x");
  EXPECT_EQ(e->errorNumber, 0);
  RaiseException("RuntimeException", nullptr);
  e = host_->TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message, "");
}

// When the host will not make the requested class, the same message is raised as RuntimeException.
// If the host will not make that either, no exception is raised at all.
TEST_F(FrameErrors, ClassTheHostCannotMakeFallsBackToRuntimeException) {
  Options o;
  o.refusedClasses = {"IllegalCastException"};
  Start(o);
  RaiseException("IllegalCastException", "x");
  auto e = host_->TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->className, "RuntimeException");
  EXPECT_EQ(e->message, "x");
  EXPECT_EQ(e->errorNumber, 0);

  o.refusedClasses = {"IllegalCastException", "RuntimeException"};
  Start(o);
  RaiseException("IllegalCastException", "x");
  EXPECT_FALSE(host_->TakeException().has_value());
}

struct CustomError : std::exception {
  const char* what() const noexcept override { return "custom"; }
};

// WithCatchPolicy returns the given fallback, -1 here, whenever the function throws, and raises
// the mapped host exception. bad_alloc gets a fixed message. Range, out_of_range, overflow and
// underflow errors become OutOfBoundsException, and bad_cast becomes IllegalCastException. Any
// other std::exception becomes RuntimeException with its what(). A thrown value that is not an
// exception, like 42, gets a fixed message.
TEST_F(FrameErrors, CatchPolicyMapsStandardExceptionsToHostClasses) {
  struct Case {
    std::function<void()> thrower;
    const char* className;
    const char* message;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "OutOfMemoryException", "Failed to allocate memory."},
      {[] { throw std::range_error("r"); }, "OutOfBoundsException", "r"},
      {[] { throw std::out_of_range("o"); }, "OutOfBoundsException", "o"},
      {[] { throw std::overflow_error("v"); }, "OutOfBoundsException", "v"},
      {[] { throw std::underflow_error("u"); }, "OutOfBoundsException", "u"},
      {[] { throw std::invalid_argument("l"); }, "RuntimeException", "l"},
      {[] { throw std::runtime_error("t"); }, "RuntimeException", "t"},
      {[] { throw std::bad_cast(); }, "IllegalCastException", std::bad_cast().what()},
      {[] { throw CustomError(); }, "RuntimeException", "custom"},
      {[] { throw 42; }, "RuntimeException", "Sorry, but there was an unnamed C++ Exception."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className + std::string(" ") + c.message);
    int result = WithCatchPolicy<int>(-1, [&] {
      c.thrower();
      return 1;
    });
    EXPECT_EQ(result, -1);
    auto e = host_->TakeException();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->className, c.className);
    EXPECT_EQ(e->message, c.message);
  }
}

// 5 shifted left by 32 is 21474836480, which needs more than 32 bits; the message must print it
// whole.
TEST_F(FrameErrors, OutOfMemoryMessageShowsSixtyFourBitCounts) {
  RaiseOutOfMemoryBytes(int64_t{5} << 32);
  auto e = host_->TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message, "Failed to allocate 21474836480 bytes of memory.");
}

// ---------------------------------------------------------------- memory blocks

using FrameMemoryBlocks = InProcess;

// The view holds its own reference while it lives: the count is 2 inside the block and back to 1
// after it, so the test's release is the last one. Each version builds and reads the same five
// bytes.
TEST_F(FrameMemoryBlocks, ReadAndCreateOnOldAndNewHosts) {
  for (double version : {2024.0, 2017.0, 2016.9, 0.0}) {
    SCOPED_TRACE(version);
    Options o;
    o.hostVersion = version;
    Start(o);
    REALmemoryBlock block = NewMemoryBlockWithBytes("hello", 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(host_->MemoryBlockBytes(block), "hello");
    {
      rbData view(block);
      EXPECT_EQ(view.bytes(), "hello");
      EXPECT_EQ(host_->RefCount(block), 2);
    }
    EXPECT_EQ(host_->RefCount(block), 1);
    host_->Release(block);
    host_->EndCall();
  }
}

// The host makes a block whose size reads as -5. The view reports length 0 for it instead of a
// negative length, and a nil block also reads as 0.
TEST_F(FrameMemoryBlocks, NegativeSizeReadsAsEmpty) {
  for (double version : {2024.0, 2012.0}) {
    Options o;
    o.hostVersion = version;
    Start(o);
    REALmemoryBlock block = host_->NewMemoryBlock("abc", -5);
    {
      rbData view(block);
      EXPECT_EQ(view.length(), 0);
    }
    host_->Release(block);
    host_->EndCall();
  }
  rbData nil(static_cast<REALmemoryBlock>(nullptr));
  EXPECT_EQ(nil.length(), 0);
}

// A limit of 0 makes every creation fail. The function returns null and raises
// OutOfMemoryException naming the 5 requested bytes.
TEST_F(FrameMemoryBlocks, FailureRaisesOutOfMemoryWithTheSize) {
  Options o;
  o.memoryBlockLimit = 0;
  Start(o);
  EXPECT_EQ(NewMemoryBlockWithBytes("hello", 5), nullptr);
  auto e = host_->TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->className, "OutOfMemoryException");
  EXPECT_EQ(e->message, "Failed to allocate a memoryblock with 5 bytes in size.");
}

// A request of 2147483646 bytes is made without the exception-handler entry point. A request of
// 2147483647 goes through the constructor, found via REALLoadObjectMethod and called under
// PluginCallFunctionWithExceptionHandler, each looked up once. Both fail against the 64-byte limit
// with their size in the message.
TEST_F(FrameMemoryBlocks, HugeBlocksGoThroughTheConstructorUnderTheHostsHandler) {
  // The host cannot supply more than 64 bytes, so neither request allocates
  // gigabytes; the lookups show which way each one went.
  Options o;
  o.memoryBlockLimit = 64;
  Start(o);
  static const char byte = 'x';
  EXPECT_EQ(NewMemoryBlockWithBytes(&byte, 2147483646), nullptr);
  EXPECT_EQ(CountLookups(*host_, "PluginCallFunctionWithExceptionHandler"), 0u);
  auto e = host_->TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message, "Failed to allocate a memoryblock with 2147483646 bytes in size.");

  EXPECT_EQ(NewMemoryBlockWithBytes(&byte, 2147483647), nullptr);
  EXPECT_EQ(CountLookups(*host_, "PluginCallFunctionWithExceptionHandler"), 1u);
  EXPECT_EQ(CountLookups(*host_, "REALLoadObjectMethod"), 1u);
  e = host_->TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message, "Failed to allocate a memoryblock with 2147483647 bytes in size.");
}

// The request must come back with a 16-byte block in result, both with the exception-handler entry
// point and with it hidden.
TEST_F(FrameMemoryBlocks, WorkRequestFillsTheResultWhenTheBlockIsBigEnough) {
  for (bool handler : {true, false}) {
    Options o;
    if (!handler) o.hidden = {"PluginCallFunctionWithExceptionHandler"};
    Start(o);
    REALNewMemoryBlockRequest request{16, nullptr};
    REALNewMemoryBlockWork(&request);
    ASSERT_NE(request.result, nullptr);
    EXPECT_EQ(host_->MemoryBlockBytes(request.result).size(), 16u);
    host_->Release(request.result);
    host_->EndCall();
  }
}

// ---------------------------------------------------------------- arrays

using FrameArrays = InProcess;

// Each appended handle passes its reference to the array: afterwards its count is 1, held by the
// array. Releasing the array therefore frees all three strings, and TearDown finds nothing live.
TEST_F(FrameArrays, AppendedStringsKeepTheirOrder) {
  REALarray array = NewStringArray();
  ASSERT_NE(array, nullptr);
  for (const char* text : {"a", "b", "c"}) AppendToStringArray(array, host_->NewString(text, enc::kUTF8));
  auto elements = host_->ArrayElements(array);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(host_->StringBytes(elements[0]), "a");
  EXPECT_EQ(host_->StringBytes(elements[1]), "b");
  EXPECT_EQ(host_->StringBytes(elements[2]), "c");
  EXPECT_EQ(host_->RefCount(elements[0]), 1);  // the array's own reference only
  host_->Release(array);
}

TEST(FrameArraysLoaded, WithoutTheUpperBoundStringsAreLeftOutNotInsertedPastTheEnd) {
  // The neutral bound 0 would put the first string at index 1 of an empty
  // array, outside it.
  Options o = Loaded();
  o.hidden = {"RuntimeUBound"};
  Host host(o);
  json out = host.Batch({{"call", "GetStringsFromDataQZT"}, {"args", {"hello world"}}});
  EXPECT_EQ(out["result"], json::array());
  EXPECT_EQ(out["live"], 0);
  EXPECT_EQ(out["faults"], json::array());
}

// ---------------------------------------------------------------- scratch

TEST(FrameScratch, BlocksOfScratchSizeAreKeptAcrossCallsAndReused) {
  // Skipped whenever the function gives a reason why this program's allocations cannot be counted.
  if (const char* why = WhyThisProgramsAllocationsAreUnseen()) GTEST_SKIP() << why;
  using Held = std::array<HeapBuffer<>, kScratchSlots>;
  // The plugin's allocations of one step: only the buffers are made in it.
  auto allocationsOf = [](auto step) {
    qzthost::ResetAllocCount();
    qzthost::PluginScope scope;
    step();
    return qzthost::AllocCount();
  };
  auto takeAll = [](Held& held) {
    for (auto& b : held) b = HeapBuffer<>::ForOutput(kScratchCap);
  };
  {
    Held held;
    allocationsOf([&] { takeAll(held); });  // every slot now holds a block of the cap, whatever ran before
  }
  Held held;
  // The second round at the cap takes every slot's kept block again, so no allocation is made; the
  // block addresses are then noted.
  EXPECT_EQ(allocationsOf([&] { takeAll(held); }), 0) << "the slots' blocks were allocated again";
  std::array<void*, kScratchSlots> blocks;
  for (int k = 0; k < kScratchSlots; ++k) blocks[k] = held[k].data();
  // Assigning an empty array gives all blocks back to their slots.
  held = Held{};
  // A smaller buffer takes one of the same blocks; with every slot in use
  // the heap serves.
  HeapBuffer<> smaller, extra;
  // A kScratchFrom buffer takes one of the noted blocks without allocating.
  EXPECT_EQ(allocationsOf([&] { smaller = HeapBuffer<>::ForOutput(kScratchFrom); }), 0);
  EXPECT_NE(std::find(blocks.begin(), blocks.end(), static_cast<void*>(smaller.data())), blocks.end());
  // held[0] stays empty, smaller holds one slot, and the loop takes the other kScratchSlots - 1.
  // extra then finds no free slot, so it makes the one heap allocation.
  EXPECT_EQ(allocationsOf([&] {
              for (int k = 1; k < kScratchSlots; ++k) held[k] = HeapBuffer<>::ForOutput(kScratchFrom);
              extra = HeapBuffer<>::ForOutput(kScratchFrom);
            }),
            1);
  // held[0] was emptied above and never refilled, so it alone may be not ok.
  for (const auto& b : held) EXPECT_TRUE(b.ok() || &b == &held[0]);
  EXPECT_TRUE(extra.ok());
  // Below the scratch size and past the cap: the heap, every time.
  EXPECT_EQ(allocationsOf([] {
              for (size_t bytes : {size_t(100), kScratchFrom - 1, kScratchCap + 1}) HeapBuffer<>::ForOutput(bytes);
            }),
            3);
  EXPECT_EQ(qzthost::AllocLiveBytes(), 0);
}

// OutputBuffer keeps up to kOutputInBytes in its own room and goes to the heap above that, once
// per buffer. kScratchFrom - 1 is still below the scratch size, so it allocates too.
TEST(FrameScratch, OutputBuffersUpToTheStackRoomAllocateNothingAndLargerOnesFailAsTheHeapDoes) {
  if (const char* why = WhyThisProgramsAllocationsAreUnseen()) GTEST_SKIP() << why;
  struct Case {
    size_t bytes;
    int64_t allocations;
  } cases[] = {{0, 0}, {1, 0}, {kOutputInBytes, 0}, {kOutputInBytes + 1, 1}, {kScratchFrom - 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    qzthost::ResetAllocCount();
    {
      qzthost::PluginScope scope;
      OutputBuffer<> out(c.bytes);
      ASSERT_NE(out.data(), nullptr);
      ASSERT_EQ(out.size(), c.bytes);
      std::memset(out.data(), 'x', c.bytes);  // all of it is writable (AddressSanitizer builds check)
      // A moved buffer keeps its bytes, wherever they are.
      if (c.bytes) out[c.bytes - 1] = 'y';
      // A move must carry the bytes whether they sit in the buffer's own room or on the heap. With
      // one byte, the first and the last are the same byte, hence 'y' in both places.
      OutputBuffer<> moved(std::move(out));
      if (c.bytes) {
        EXPECT_EQ(moved[c.bytes - 1], 'y');
        EXPECT_EQ(moved[0], c.bytes > 1 ? 'x' : 'y');
      }
    }
    EXPECT_EQ(qzthost::AllocCount(), c.allocations);
  }
  EXPECT_EQ(qzthost::AllocLiveBytes(), 0);
  // Units count by their size: 256 two-byte units fit, 257 do not.
  qzthost::ResetAllocCount();
  {
    qzthost::PluginScope scope;
    OutputBuffer<uint16_t> fits(kOutputInBytes / 2), past(kOutputInBytes / 2 + 1);
  }
  EXPECT_EQ(qzthost::AllocCount(), 1);
  if (!qzthost::AllocHooksEnabled()) GTEST_SKIP() << "allocation failure cannot be injected in this build";
  qzthost::ResetAllocCount();
  // The first allocation fails. A buffer that fits its own room never allocates and is unaffected,
  // while one byte more throws bad_alloc just as the heap does.
  qzthost::SetFailAlloc(1);
  {
    qzthost::PluginScope scope;
    EXPECT_NO_THROW((void)OutputBuffer<>(kOutputInBytes));
    EXPECT_THROW((void)OutputBuffer<>(kOutputInBytes + 1), std::bad_alloc);
  }
  // Failure injection is switched off again so later tests allocate normally.
  qzthost::SetFailAlloc(0);
}

TEST(FrameScratch, AScratchBlockThatCannotBeAllocatedRaisesAndTheNextCallIsServed) {
  if (!qzthost::AllocHooksEnabled()) GTEST_SKIP() << "allocation failure cannot be injected in this build";
  // A fresh plugin copy has empty slots, so its first call allocates the
  // block for the text's code points (four bytes each, past the scratch size).
  std::string text;
  while (text.size() < kScratchFrom) text += "caf\xC3\xA9 & cr\xC3\xA8me ";
  const json call = {{"call", "EncodingToHTMLQZT"}, {"args", {{{"text", text}, {"enc", "utf8"}}}}};
  json expected;
  {
    // A separate fresh host gives the expected answer. The dump is cut to 300 characters because
    // the text is long.
    Host host(Loaded());
    expected = host.Batch(call);
    ASSERT_TRUE(expected["exception"].is_null()) << expected.dump().substr(0, 300);
  }
  // A new host holds a fresh plugin copy, and failAlloc 1 fails its call's first allocation.
  Host host(Loaded());
  json failing = call;
  failing["failAlloc"] = 1;
  const json failed = host.Batch(failing);
  EXPECT_EQ(failed["exception"]["class"], "OutOfMemoryException");
  EXPECT_EQ(failed["live"], 0);
  // The next call on the same host must give the same answer as a clean host, so the failed block
  // left no slot unusable.
  const json served = host.Batch(call);
  EXPECT_EQ(served["result"], expected["result"]);
  EXPECT_TRUE(served["exception"].is_null());
}

// ---------------------------------------------------------------- views

using FrameViews = InProcess;

// A null string reads as empty in every form, each still ending in a zero unit, and the host is
// asked for nothing, not even a lookup.
TEST_F(FrameViews, NullStringIsEmptyAndAsksNothing) {
  {
    rbText text(nullptr);
    EXPECT_EQ(text.LengthUTF8(), 0);
    EXPECT_EQ(text.GetUTF8()[0], 0);
    EXPECT_EQ(text.UTF16().size(), 0u);
    EXPECT_EQ(text.UTF16().data()[0], 0);
    EXPECT_EQ(text.UTF32().size(), 0u);
    EXPECT_EQ(text.UTF32().data()[0], 0u);
  }
  EXPECT_TRUE(host_->lookupLog().empty());
}

// ASCII bytes are widened by the plugin itself, so no string data is requested from the host.
// UTF-32 ends with a zero at index 3. After the view ends, the count is back to 1.
TEST_F(FrameViews, AsciiSourceIsWidenedWithoutAskingTheHost) {
  REALstring s = host_->NewString("abc", enc::kASCII);
  {
    rbText text(s);
    EXPECT_EQ(text.UTF8(), "abc");
    EXPECT_EQ(text.ASCII(), "abc");
    EXPECT_EQ(text.UTF16(), u"abc");
    EXPECT_EQ(text.UTF32(), U"abc");
    EXPECT_EQ(text.UTF32().data()[3], 0u);
  }
  EXPECT_EQ(CountLookups(*host_, "PluginGetStringData"), 0u);
  EXPECT_EQ(host_->RefCount(s), 1);
  host_->Release(s);
}

// Unknown bytes are read as Mac Roman, where 0xE9 is U+00C8 "È", which is C3 88 in UTF-8.
TEST_F(FrameViews, UnknownBytesAreReadAsMacRoman) {
  REALstring s = host_->NewString("\xE9", enc::kUnknown);
  {
    rbText text(s);
    EXPECT_EQ(text.UTF32(), U"\u00C8");
    EXPECT_EQ(text.UTF8(), "\xC3\x88");
  }
  EXPECT_EQ(host_->RefCount(s), 1);
  host_->Release(s);
}

TEST_F(FrameViews, ByteOrderMarksAreDroppedAndSwappedDataIsTurned) {
  struct Case {
    std::string bytes;  // a UTF-16 string as the host holds it
    std::u16string utf16;
    std::u32string utf32;
  } cases[] = {
      {Units16({0xFEFF, 0x41}), u"A", U"A"},
      // The other byte order with its mark: the 16-bit view is turned; the
      // 32-bit view, converted by the host, only loses the reversed mark.
      {Units16({0xFFFE, 0x4100}), u"A", U"\u4100"},
      {Units16({0xFEFF}), u"", U""},
      {Units16({0xFEFF, 0xFFFE, 0x42}), u"B", U"B"},
      {Units16({0xD83D, 0xDE00}), u"\U0001F600", U"\U0001F600"},
  };
  for (const auto& c : cases) {
    // In the fourth case the leading mark is dropped and the reversed mark after it is dropped
    // too, leaving "B" in both views.
    REALstring s = host_->NewString(c.bytes, enc::kUTF16);
    {
      rbText text(s);
      EXPECT_EQ(text.UTF16(), c.utf16);
      EXPECT_EQ(text.UTF32(), c.utf32);
    }
    host_->Release(s);
  }
}

// With the host refusing UTF-32, the view builds UTF-32 from the UTF-16 form. It joins the pair
// D83D DE00 into 0x1F600 and does not count as failed.
TEST_F(FrameViews, Utf32IsDerivedFromUtf16WhenTheHostRefuses) {
  Options o;
  o.refusedConversions = {enc::kUTF32};
  Start(o);
  REALstring s = host_->NewString(Units16({0xD83D, 0xDE00, 0x41}), enc::kUTF16);
  {
    rbText text(s);
    EXPECT_EQ(text.UTF32(), std::u32string({0x1F600, 0x41}));
    EXPECT_FALSE(text.failed());
  }
  host_->Release(s);
}

// Each form is computed on the first request and given again on later ones. After the call ends
// the host must record no faults, so every record the views took was given back.
TEST_F(FrameViews, ViewsAreComputedOnceAndRecordsGivenBack) {
  REALstring s = host_->NewString("\xC3\xA9t\xC3\xA9", enc::kUTF8);
  {
    rbText text(s);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(text.UTF32(), U"\u00E9t\u00E9");
      EXPECT_EQ(text.UTF16(), u"\u00E9t\u00E9");
      EXPECT_EQ(text.UTF8(), "\xC3\xA9t\xC3\xA9");
    }
  }
  host_->EndCall();
  EXPECT_EQ(host_->faults(), std::vector<std::string>{});
  host_->Release(s);
}

// The k-th allocation fails, for k from 1 to 3. Each form is asked for twice: a read gives the
// whole text or throws bad_alloc, and a failure must not leave a partial view for the next read.
// At least one failure must happen, or the sweep never reached the view's allocations.
TEST_F(FrameViews, AllocationFailureThrowsWithoutLeaking) {
  if (const char* why = WhyThisProgramsAllocationsAreUnseen()) GTEST_SKIP() << why;
  REALstring s = host_->NewString("\xC3\xA9t\xC3\xA9", enc::kUTF8);
  int failures = 0;
  for (int k = 1; k <= 3; ++k) {
    qzthost::ResetAllocCount();
    qzthost::SetFailAlloc(k);
    {
      qzthost::PluginScope scope;
      rbText text(s);
      // Either the whole text or bad_alloc, asked for as often as a method may.
      for (int again = 0; again < 2; ++again) {
        try {
          EXPECT_EQ(text.UTF32(), U"\u00E9t\u00E9");
        } catch (const std::bad_alloc&) {
          ++failures;
        }
      }
    }
    qzthost::SetFailAlloc(0);
  }
  EXPECT_GT(failures, 0) << "no allocation of the view was failed";
  host_->Release(s);
}

// Every form of a view, or the messages of the forms it refused.
struct ViewForms {
  // A refused form stays empty, and its message is appended to refused in reading order.
  std::string ascii, utf8;
  std::u16string utf16;
  std::u32string utf32;
  std::string refused;
};
// Reads each form once inside a plugin scope. It collects the message of every refusal instead of
// stopping; any other exception propagates.
ViewForms ReadForms(REALstring s) {
  qzthost::PluginScope scope;
  ViewForms f;
  rbText text(s);
  auto read = [&f](auto&& form) {
    try {
      form();
    } catch (const TextNotConverted& e) {
      f.refused += e.what();
    }
  };
  // UTF-32 first, as the markup methods ask, then the others.
  read([&] { f.utf32 = text.UTF32(); });
  read([&] { f.utf16 = text.UTF16(); });
  read([&] { f.utf8 = text.UTF8(); });
  read([&] { f.ascii = text.ASCII(); });
  return f;
}

TEST_F(FrameViews, Utf8Latin1AndAsciiBytesGiveTheHostsFormsWithoutAskingIt) {
  // Each text, read from its bytes by the view, against the same text handed
  // to the host as UTF-16, whose forms the host converts. Byte-order marks,
  // a reversed mark first, noncharacters, NUL and the largest code point.
  const std::vector<std::string> utf8 = {
      "\xC3\xA9t\xC3\xA9", "\xEF\xBB\xBF" "A", "\xEF\xBF\xBE" "AB", "\xEF\xBB\xBF\xEF\xBF\xBE" "B",
      "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", std::string("a\0\xC3\xA9", 4),
      "\xF0\x9F\x98\x80 smile " + std::string(70, 'x') + "\xE4\xB8\xAD\xE6\x96\x87"};
  const std::vector<std::string> latin1 = {"caf\xE9", "\xFF\xFE" "A", "\xEF\xBB\xBF", std::string("\x80\0\xA0", 3)};
  for (uint32_t encoding : {enc::kUTF8, enc::kLatin1}) {
    for (const std::string& bytes : encoding == enc::kUTF8 ? utf8 : latin1) {
      SCOPED_TRACE(qzthost::EncodingName(encoding) + " " + ::testing::PrintToString(bytes));
      REALstring s = host_->NewString(bytes, encoding);
      // The host's record counter must not move while the plugin reads the original, which shows
      // that no form was requested from the host.
      const uint64_t recordsBefore = host_->state().nextRecord;
      const ViewForms own = ReadForms(s);
      EXPECT_EQ(host_->state().nextRecord, recordsBefore) << "the host was asked for a form";
      // The host's own converter makes the UTF-16 twin, whose forms serve as the reference.
      const auto units = qzthost::ConvertText(bytes, encoding, enc::kUTF16);
      ASSERT_TRUE(units.has_value());
      REALstring converted = host_->NewString(*units, enc::kUTF16);
      const ViewForms host = ReadForms(converted);
      EXPECT_EQ(own.utf32, host.utf32);
      EXPECT_EQ(own.utf16, host.utf16);
      EXPECT_EQ(own.utf8, host.utf8);
      EXPECT_EQ(own.ascii, host.ascii);
      EXPECT_EQ(own.refused, host.refused);
      // Every input here holds a byte above 0x7F, even where a mark is the only one, so ASCII is
      // refused for each. In Latin-1, EF BB BF are three characters, not a mark.
      EXPECT_EQ(own.refused, "The text could not be converted to ASCII.");
      host_->Release(converted);
      host_->Release(s);
    }
  }
  // What the host refuses, the view refuses as every form, naming it.
  const std::string allRefused =
      "The text could not be converted to UTF-32.The text could not be converted to UTF-16."
      "The text could not be converted to UTF-8.The text could not be converted to ASCII.";
  // UTF-8 that breaks the encoding's rules: FF, which never occurs; the overlong C0 80; the
  // encoded surrogate ED A0 80; F4 90 80 80, past U+10FFFF; a sequence cut short at the end; and a
  // lone continuation byte after 100 ASCII bytes. The last case is a high byte under the ASCII
  // tag.
  const std::pair<std::string, uint32_t> refused[] = {
      {"a\xFF" "b", enc::kUTF8}, {"\xC0\x80", enc::kUTF8},   {"\xED\xA0\x80", enc::kUTF8},
      {"\xF4\x90\x80\x80", enc::kUTF8}, {"ok\xE2\x82", enc::kUTF8}, {std::string(100, 'a') + "\x80", enc::kUTF8},
      {"caf\xE9", enc::kASCII}};
  for (const auto& [bytes, encoding] : refused) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    // The host's converter must refuse each input as well, so the view agrees with it.
    ASSERT_FALSE(qzthost::ConvertText(bytes, encoding, enc::kUTF32).has_value());
    REALstring s = host_->NewString(bytes, encoding);
    EXPECT_EQ(ReadForms(s).refused, allRefused);
    host_->Release(s);
  }
}

TEST_F(FrameViews, RefusedConversionThrowsAndNamesTheForm) {
  // Ill-formed UTF-8 tagged UTF-8: the strict host will not convert it.
  REALstring s = host_->NewString("a\xFF" "b", enc::kUTF8);
  {
    qzthost::PluginScope scope;
    rbText text(s);
    try {
      text.UTF32();
      ADD_FAILURE() << "an unconvertible string read as text";
    } catch (const TextNotConverted& e) {
      EXPECT_STREQ(e.what(), "The text could not be converted to UTF-32.");
    }
    // After UTF-32 is refused, UTF-16 is refused in the same way.
    EXPECT_THROW(text.UTF16(), TextNotConverted);
  }
  host_->Release(s);
}

}  // namespace
