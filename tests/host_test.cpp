// Tests of the strict host stand-in itself: a small misbehaving plugin built
// into this file shows that the host's strictness catches what it should, and
// that batch lines are answered to the letter; one line also goes through the
// real qzt binary and the real plugin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/text_encodings.h"
#include "plugin/method_table.h"
#include "tests/harness.h"
#include "tests/qzt_process.h"

namespace {

// --- a tiny plugin, written against the same binary interface -----------------

host_fn::Resolver gFakeResolver = nullptr;

// Looks a host entry point up by name through the resolver kept by FakePluginMain and casts it to
// the given function type; FakePluginMain must have run first, or gFakeResolver is still null.
template <typename Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(gFakeResolver(name));
}

// Makes a host string from the bytes in the given encoding; the caller owns the returned
// reference, which Split gives up after inserting and Describe hands to the host as its result.
REALstring Build(const std::string& bytes, uint32_t encoding) {
  return Entry<host_fn::BuildStringWithEncoding>("REALBuildStringWithEncoding")(
      bytes.data(), static_cast<int32_t>(bytes.size()), encoding);
}

// StringGetCString gives no length, so the length comes from LenB, loaded as a global method by
// its declaration; this keeps embedded zero bytes. A nil string prints as "(nil)".
std::string Bytes(REALstring s) {
  if (!s) return "(nil)";
  auto lenB = reinterpret_cast<host_fn::LenB>(Entry<host_fn::LoadGlobalMethod>("REALLoadGlobalMethod")(
      nullptr, "LenB( s as string ) as integer"));
  return std::string(Entry<host_fn::StringGetCString>("StringGetCString")(s), static_cast<size_t>(lenB(s)));
}

// Raw memory as upper-case hex, two digits per byte: the two bytes 0x00 and 0xFF give "00FF", as
// the pointer case of PassesEveryArgumentForm expects.
std::string HexOf(const void* p, int64_t n) {
  std::string out;
  char two[3];
  for (int64_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", static_cast<const uint8_t*>(p)[i]);
    out += two;
  }
  return out;
}

// Handing the argument back as the result needs a reference of its own, because the host releases
// its argument reference after the call and the result separately; nil is returned as it is.
REALstring Echo(REALstring s) {
  if (s) Entry<host_fn::StringRef>("REALLockString")(s);
  return s;
}
// Takes a reference and never gives it up, which the host must report as live 1 with no fault.
REALstring KeepReference(REALstring s) {
  Entry<host_fn::StringRef>("REALLockString")(s);
  return nullptr;
}
// Gives up a reference the plugin never took, so the host's own release of the argument later
// meets a dead handle.
REALstring ReleaseArgument(REALstring s) {
  Entry<host_fn::StringRef>("REALUnlockString")(s);
  return nullptr;
}
// Asks for a name the host does not export; the resolver answers null, giving 0, and the host
// records the lookup as a fault.
int64_t AskUnknownName() { return gFakeResolver("REALNoSuchEntryPoint") ? 1 : 0; }
int64_t WriteIntoBytes(REALstring s) {
  // Flips the low bit of the first byte of host-owned string bytes, a write the strict host
  // reports once the call ends.
  const_cast<char*>(Entry<host_fn::StringGetCString>("StringGetCString")(s))[0] ^= 1;
  return 0;
}
// Disposes the same record twice; the second disposal is the fault, and the length is read from
// the record afterwards.
int64_t GiveDataBackTwice(REALstring s) {
  REALstringData record;
  if (!Entry<host_fn::GetStringData>("PluginGetStringData")(s, enc::kUTF8, &record)) return -1;
  auto dispose = Entry<host_fn::DisposeStringData>("PluginDisposeStringData");
  dispose(&record);
  dispose(&record);
  return record.length;
}
// Takes a string-data record and never disposes it, which the host reports as never given back.
int64_t KeepData(REALstring s) {
  REALstringData record;
  return Entry<host_fn::GetStringData>("PluginGetStringData")(s, enc::kUTF8, &record) ? record.length : -1;
}
// Turns every parameter into one UTF-8 text, so a test can see exactly what the host passed: the
// pointer as hex of n bytes, the memory block as hex of its bytes, and the string as hex of its
// bytes, a slash and its encoding number.
REALstring Describe(int64_t i, double d, bool b, void* p, int64_t n, REALmemoryBlock m, REALstring s) {
  auto getSize = Entry<host_fn::MemoryBlockGetSize>("memoryBlockGetSize");
  auto getPtr = Entry<host_fn::MemoryBlockGetPtr>("memoryBlockGetPtr");
  char numbers[100];
  std::snprintf(numbers, sizeof numbers, "i=%lld d=%g b=%d", static_cast<long long>(i), d, b ? 1 : 0);
  std::string text = numbers;
  text += " p=" + (p ? HexOf(p, n) : std::string("nil"));
  text += " m=" + (m ? HexOf(getPtr(m), getSize(m)) : std::string("nil"));
  text += " s=" + (s ? HexOf(Bytes(s).data(), static_cast<int64_t>(Bytes(s).size())) + "/" +
                           std::to_string(Entry<host_fn::GetStringEncoding>("REALGetStringEncoding")(s))
                     : std::string("nil"));
  return Build(text, enc::kUTF8);
}
// The four PickQZT rows share one name; each returns its own number so a test can tell which
// overload the host chose, and PickPair adds its second argument, giving 15 when the default 5 is
// filled in.
int64_t PickString(REALstring) { return 1; }
int64_t PickInteger(int64_t) { return 2; }
int64_t PickDouble(double) { return 3; }
int64_t PickPair(REALstring, int64_t b) { return 10 + b; }
double Half(double d) { return d / 2; }
bool Not(bool b) { return !b; }
// Copies the string's bytes into a new memory block of the same size; a nil string gives an empty
// block.
REALmemoryBlock Block(REALstring s) {
  const std::string bytes = s ? Bytes(s) : "";
  REALmemoryBlock block = Entry<host_fn::NewMemoryBlock>("newMemoryBlock")(static_cast<int32_t>(bytes.size()));
  std::memcpy(Entry<host_fn::MemoryBlockGetPtr>("memoryBlockGetPtr")(block), bytes.data(), bytes.size());
  return block;
}
// Builds a string array with one element per byte of the argument, starting from bound -1, empty;
// an underscore becomes a nil element. Each element goes in at UBound + 1, after the last one.
REALarray Split(REALstring s) {
  REALarray array = Entry<host_fn::CreateArray>("RuntimeArrayCreateSingleDimBoundedArray")(kArrayTypeString, -1);
  auto insert = reinterpret_cast<host_fn::StringArrayInsert>(
      Entry<host_fn::StringArrayInsertProc>("PluginStringArrayInsertProc")(array));
  auto ubound = Entry<host_fn::UBound>("RuntimeUBound");
  for (char c : s ? Bytes(s) : std::string()) {
    REALstring one = c == '_' ? nullptr : Build(std::string(1, c), enc::kASCII);
    insert(array, ubound(array) + 1, one);
    // The array holds its own reference to the element, so the one from Build is given up here;
    // without it every element would be left live.
    if (one) Entry<host_fn::StringRef>("REALUnlockString")(one);
  }
  return array;
}
// Raising returns to the plugin here, so it then drops its own reference to the exception; the
// host reports the exception's class, message and ErrorNumber. A nil message leaves Message unset,
// which the answer shows as "".
REALstring Raise(REALstring message) {
  REALobject e = Entry<host_fn::NewInstance>("PluginNewInstance")("OutOfBoundsException");
  if (message) Entry<host_fn::SetPropValueString>("REALSetPropValueString")(e, "Message", message);
  Entry<host_fn::SetPropValueInteger>("REALSetPropValueInteger")(e, "ErrorNumber", 7);
  Entry<host_fn::RaiseException>("RuntimeRaiseException")(e);
  Entry<host_fn::ObjectRef>("REALUnlockObject")(e);
  return nullptr;
}
// Adapts Raise to the callback form that the guarded call takes.
void RaiseInside(void*) { Raise(nullptr); }
// The host catches what RaiseInside raises and hands the exception back with a reference the
// plugin must drop; 1 means an exception was caught, 0 that none was.
int64_t Guarded() {
  REALobject caught = Entry<host_fn::GuardedCall>("PluginCallFunctionWithExceptionHandler")(RaiseInside, nullptr);
  if (!caught) return 0;
  Entry<host_fn::ObjectRef>("REALUnlockObject")(caught);
  return 1;
}

// Makes n malloc/free pairs of 16 bytes and counts the ones that succeeded: with n 3 and failAlloc
// 2, the second fails, giving 2 while allocs still counts all three attempts.
int64_t Allocate(int64_t n) {
  int64_t made = 0;
  for (int64_t k = 0; k < n; ++k) {
    void* volatile block = std::malloc(16);  // volatile: the pair is not elided
    made += block != nullptr;
    std::free(block);
  }
  return made;
}

// Declared with one parameter more than the host passes: the host must
// refuse the line, never call it.
int64_t TooManyParameters() {
  ADD_FAILURE() << "the host called a function whose declaration it cannot call";
  return 0;
}

// Each row pairs a function with the declaration the host parses for name, parameters, types and
// defaults, and the flags 4. Order matters: the host picks the first PickQZT row that takes the
// arguments, and the registration test reads row 7, DescribeQZT.
GlobalMethodEntry gFakeRows[] = {
    {reinterpret_cast<void*>(&Echo), nullptr, "EchoQZT(s as string) as string", 4, 0, {}},
    {reinterpret_cast<void*>(&KeepReference), nullptr, "KeepReferenceQZT(s as string) as string", 4, 0, {}},
    {reinterpret_cast<void*>(&ReleaseArgument), nullptr, "ReleaseArgumentQZT(s as string) as string", 4, 0, {}},
    {reinterpret_cast<void*>(&AskUnknownName), nullptr, "AskUnknownNameQZT() as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&WriteIntoBytes), nullptr, "WriteIntoBytesQZT(s as string) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&GiveDataBackTwice), nullptr, "GiveDataBackTwiceQZT(s as string) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&KeepData), nullptr, "KeepDataQZT(s as string) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&Describe), nullptr,
     "DescribeQZT(i as Integer, d as double, b as boolean, p as ptr, n as integer, m as MemoryBlock, "
     "s as String = \"dflt\") as string",
     4, 0, {}},
    {reinterpret_cast<void*>(&PickString), nullptr, "PickQZT(s as string) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&PickInteger), nullptr, "PickQZT(i as integer) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&PickDouble), nullptr, "PickQZT(d as double) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&PickPair), nullptr, "PickQZT(s as string, b as integer = 5) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&Half), nullptr, "HalfQZT(d as double) as double", 4, 0, {}},
    {reinterpret_cast<void*>(&Not), nullptr, "NotQZT(b as boolean=false) as boolean", 4, 0, {}},
    {reinterpret_cast<void*>(&Block), nullptr, "BlockQZT(s as string) as memoryblock", 4, 0, {}},
    {reinterpret_cast<void*>(&Split), nullptr, "SplitQZT(s as string) as string()", 4, 0, {}},
    {reinterpret_cast<void*>(&Raise), nullptr, "RaiseQZT(message as string) as string", 4, 0, {}},
    {reinterpret_cast<void*>(&Allocate), nullptr, "AllocateQZT(n as integer) as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&Guarded), nullptr, "GuardedQZT() as integer", 4, 0, {}},
    {reinterpret_cast<void*>(&TooManyParameters), nullptr,
     "TooManyQZT(a1 as integer, a2 as integer, a3 as integer, a4 as integer, a5 as integer, a6 as integer, "
     "a7 as integer, a8 as integer, a9 as integer, a10 as integer, a11 as integer, a12 as integer, a13 as integer, "
     "a14 as integer, a15 as integer, a16 as integer, a17 as integer) as integer",
     4, 0, {}},
};

// Keeps the resolver for Entry, then registers interface version 13 and every row; these two
// lookups are all that RegistrationIsRecordedRowByRow expects in the lookup log.
void FakePluginMain(host_fn::Resolver resolver) {
  gFakeResolver = resolver;
  Entry<host_fn::RegisterPluginVersion>("RegisterPluginVersion")(13);
  auto reg = Entry<host_fn::RegisterMethod>("PluginRegisterMethod");
  for (GlobalMethodEntry& row : gFakeRows) reg(&row);
}

// Each test gets a new host started with the fake plugin; Line adds failAlloc only when it is
// nonzero, because the host answers failAlloc 0 with an error.
class HostFake : public ::testing::Test {
 protected:
  void SetUp() override { host_.Start(FakePluginMain); }
  json Line(const std::string& call, const json& args, int64_t failAlloc = 0) {
    json line = {{"call", call}, {"args", args}};
    if (failAlloc) line["failAlloc"] = failAlloc;
    return host_.Batch(line);
  }
  qzthost::Host host_;
};

// --- strictness ---------------------------------------------------------------

TEST_F(HostFake, RegistrationIsRecordedRowByRow) {
  // The registration keeps each row's declaration, function and flags as given; module is unset
  // because the fake registers methods alone.
  const auto& r = host_.registration();
  EXPECT_EQ(r.interfaceVersion, 13);
  EXPECT_TRUE(r.methods);
  EXPECT_FALSE(r.module);
  ASSERT_EQ(r.rows.size(), std::size(gFakeRows));
  EXPECT_EQ(r.rows[7].declaration, gFakeRows[7].declaration);
  EXPECT_EQ(r.rows[7].function, gFakeRows[7].function);
  EXPECT_EQ(r.rows[7].flags, 4u);
  EXPECT_EQ(host_.lookupLog(), (std::vector<std::string>{"RegisterPluginVersion", "PluginRegisterMethod"}));
}

TEST_F(HostFake, CatchesAKeptReferenceAsALeak) {
  // The kept reference stays live after the answer too, since nothing else ever releases it.
  json out = Line("KeepReferenceQZT", {"abc"});
  EXPECT_EQ(out["live"], 1);
  EXPECT_EQ(out["faults"], json::array());
  EXPECT_EQ(host_.LiveObjects(), 1u);
}

TEST_F(HostFake, CatchesAReleaseTooMany) {
  // The plugin drops the host's own reference; the host's release then meets
  // a dead handle, which stayed recognisable in quarantine.
  json out = Line("ReleaseArgumentQZT", {"abc"});
  EXPECT_EQ(out["faults"], json::array({"releasing an argument: dead handle"}));
  EXPECT_EQ(out["live"], 0);
}

TEST_F(HostFake, CatchesALookupOfAnUnknownName) {
  // Clearing the log leaves only what this call looked up.
  host_.ClearLookupLog();
  json out = Line("AskUnknownNameQZT", json::array());
  EXPECT_EQ(out["result"], 0);
  EXPECT_EQ(out["faults"], json::array({"lookup of unknown entry point 'REALNoSuchEntryPoint'"}));
  EXPECT_EQ(host_.lookupLog(), std::vector<std::string>{"REALNoSuchEntryPoint"});
}

TEST_F(HostFake, CatchesMisuseOfHostOwnedBytes) {
  struct Case {
    const char* call;
    json fault;
  } cases[] = {
      {"WriteIntoBytesQZT", "write into host-owned string bytes"},
      {"GiveDataBackTwiceQZT", "PluginDisposeStringData: record given back twice"},
      {"KeepDataQZT", "string-data record never given back"},
  };
  // Each misuse must give exactly one fault and no leak.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    json out = Line(c.call, {"abc"});
    EXPECT_EQ(out["faults"], json::array({c.fault}));
    EXPECT_EQ(out["live"], 0);
  }
}

TEST_F(HostFake, CatchesForeignAndDeadHandlesInDirectUse) {
  // Outside any batch line: a pointer the host never handed out is a foreign handle, and a string
  // released twice is a dead handle, recognised because its first release only quarantined it.
  // RefCount is 0 in quarantine and -1 once EndCall frees it; a null name given to the resolver is
  // a fault as well.
  int notAHandle = 0;
  host_.Release(&notAHandle);
  REALstring s = host_.NewString("x", enc::kASCII);
  host_.Release(s);
  EXPECT_EQ(host_.RefCount(s), 0);  // quarantined, still recognised
  host_.Release(s);
  EXPECT_EQ(host_.TakeFaults(), (std::vector<std::string>{"Release: foreign handle", "Release: dead handle"}));
  host_.EndCall();
  EXPECT_EQ(host_.RefCount(s), -1);  // freed once the call ended
  EXPECT_EQ(qzthost::Host::Resolve(nullptr), nullptr);
  EXPECT_EQ(host_.TakeFaults(), std::vector<std::string>{"resolver called with a null name"});
}

// --- the batch protocol -------------------------------------------------------

TEST_F(HostFake, PassesEveryArgumentForm) {
  // Numbers, the strings "inf", "-0" and "nan" for doubles, {"ptr"} and {"mb"} hex objects, and
  // string forms: plain text, raw {"hex"} and {"text"} or {"hex"} with an "enc" given as a name, a
  // number or a hex string. The fourth case leaves out the last argument, so the declared default
  // "dflt" is passed.
  struct Case {
    json args;
    std::string text;
  } cases[] = {
      {{-5, 1.5, true, {{"ptr", "00ff"}}, 2, {{"mb", "C3A9"}}, "é"}, "i=-5 d=1.5 b=1 p=00FF m=C3A9 s=C3A9/134217984"},
      {{0, 2, false, nullptr, 0, nullptr, nullptr}, "i=0 d=2 b=0 p=nil m=nil s=nil"},
      {{1, "inf", true, {{"ptr", ""}}, 0, {{"mb", ""}}, {{"hex", ""}}}, "i=1 d=inf b=1 p= m= s=/65535"},
      {{1, "-0", true, nullptr, 0, nullptr}, "i=1 d=-0 b=1 p=nil m=nil s=64666C74/134217984"},
      {{1, "nan", true, nullptr, 0, nullptr, {{"text", "é"}, {"enc", "latin1"}}}, "i=1 d=nan b=1 p=nil m=nil s=E9/513"},
      {{1, 0, true, nullptr, 0, nullptr, {{"text", "é"}, {"enc", "utf16"}}}, "i=1 d=0 b=1 p=nil m=nil s=E900/256"},
      {{1, 0, true, nullptr, 0, nullptr, {{"text", "é"}, {"enc", "macroman"}}}, "i=1 d=0 b=1 p=nil m=nil s=8E/0"},
      {{1, 0, true, nullptr, 0, nullptr, {{"hex", "c3a9"}, {"enc", 1536}}}, "i=1 d=0 b=1 p=nil m=nil s=C3A9/1536"},
      {{1, 0, true, nullptr, 0, nullptr, {{"hex", "41"}, {"enc", "0x0C000100"}}},
       "i=1 d=0 b=1 p=nil m=nil s=41/201326848"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json out = Line("DescribeQZT", c.args);
    EXPECT_EQ(out["result"]["text"], c.text) << out.dump();
    EXPECT_EQ(out["live"], 0);
    EXPECT_EQ(out["faults"], json::array());
  }
}

// A nil argument goes to the string overload; 1 skips it for the integer one and 1.5 reaches the
// double one; with two arguments only PickPair fits, giving 10 plus the second.
TEST_F(HostFake, ChoosesTheFirstOverloadThatTakesTheArguments) {
  struct Case {
    json args;
    json result;
  } cases[] = {
      {{"x"}, 1},   {{nullptr}, 1},  {{1}, 2},       {{1.5}, 3},
      {{"inf"}, 1},  // a string parameter comes first and takes it
      {{"x", 2}, 12}, {{{{"hex", "41"}}, 0}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(Line("PickQZT", c.args)["result"], c.result);
  }
  EXPECT_EQ(Line("NotQZT", json::array())["result"], true);  // "=false" filled in
}

// Non-finite doubles come back as strings, memory blocks as {"mb"}, arrays as JSON arrays with
// null for nil elements, and strings as hex, enc and text, where text is null when the bytes are
// not valid in that encoding.
TEST_F(HostFake, AnswersEveryResultForm) {
  struct Case {
    const char* call;
    json args;
    json result;
  } cases[] = {
      {"HalfQZT", {1}, 0.5},
      {"HalfQZT", {"inf"}, "inf"},
      {"HalfQZT", {"-inf"}, "-inf"},
      {"HalfQZT", {"nan"}, "nan"},
      {"NotQZT", {true}, false},
      {"BlockQZT", {"AB"}, {{"mb", "4142"}}},
      {"BlockQZT", {nullptr}, {{"mb", ""}}},
      {"SplitQZT", {"a_"}, json::array({{{"hex", "61"}, {"enc", 1536}, {"text", "a"}}, nullptr})},
      {"SplitQZT", {nullptr}, json::array()},
      {"EchoQZT", {nullptr}, nullptr},
      {"EchoQZT", {{{"hex", "FF"}, {"enc", "utf8"}}}, {{"hex", "FF"}, {"enc", enc::kUTF8}, {"text", nullptr}}},
      {"EchoQZT", {{{"hex", "E9"}}}, {{"hex", "E9"}, {"enc", enc::kUnknown}, {"text", nullptr}}},
      {"EchoQZT", {{{"hex", "41"}}}, {{"hex", "41"}, {"enc", enc::kUnknown}, {"text", "A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.args.dump());
    json out = Line(c.call, c.args);
    EXPECT_EQ(out["result"], c.result) << out.dump();
    EXPECT_EQ(out["live"], 0);
    EXPECT_EQ(out["faults"], json::array());
  }
  // "same" is true for Echo, which hands back its argument's handle, and false for Split, whose
  // result is a new array.
  EXPECT_EQ(Line("EchoQZT", {"x"})["same"], true);
  EXPECT_EQ(Line("SplitQZT", {"x"})["same"], false);
}

TEST_F(HostFake, ReportsTheRaisedException) {
  json out = Line("RaiseQZT", {"boom"});
  // The raised exception is reported as its class, its Message and its ErrorNumber, and the result
  // is null.
  EXPECT_EQ(out["exception"], (json{{"class", "OutOfBoundsException"}, {"message", "boom"}, {"errorNumber", 7}}));
  EXPECT_EQ(out["result"], nullptr);
  EXPECT_EQ(out["live"], 0);
  EXPECT_EQ(Line("RaiseQZT", {nullptr})["exception"]["message"], "");
  EXPECT_EQ(Line("EchoQZT", {"x"})["exception"], nullptr);
  // Raised inside a guarded call, it goes to the caller instead.
  out = Line("GuardedQZT", json::array());
  EXPECT_EQ(out["result"], 1);
  EXPECT_EQ(out["exception"], nullptr);
  EXPECT_EQ(out["live"], 0);
}

TEST_F(HostFake, AnswersLinesThatCannotBeCalledWithAnError) {
  // Each of these cannot be called: not an object, an unknown key, a non-string name, an unknown
  // method, args that are not an array, an argument no overload takes, an odd or non-hex digit, an
  // unknown encoding, text the encoding cannot hold, text and hex together, failAlloc 0, and a
  // count beyond the integer range.
  const json lines[] = {
      json::array({1}),
      {{"call", "EchoQZT"}, {"args", {"x"}}, {"extra", 1}},
      {{"call", 3}},
      {{"call", "NoSuchQZT"}, {"args", json::array()}},
      {{"call", "EchoQZT"}, {"args", "x"}},
      {{"call", "EchoQZT"}, {"args", {1}}},
      {{"call", "EchoQZT"}, {"args", {"x", "y"}}},
      {{"call", "EchoQZT"}, {"args", {{{"hex", "4"}}}}},
      {{"call", "EchoQZT"}, {"args", {{{"hex", "4G"}}}}},
      {{"call", "EchoQZT"}, {"args", {{{"hex", "41"}, {"enc", "klingon"}}}}},
      {{"call", "EchoQZT"}, {"args", {{{"text", "é"}, {"enc", "ascii"}}}}},
      {{"call", "EchoQZT"}, {"args", {{{"text", "x"}, {"hex", "41"}}}}},
      {{"call", "EchoQZT"}, {"args", {"x"}}, {"failAlloc", 0}},
      {{"call", "PickQZT"}, {"args", {true}}},
      {{"call", "DescribeQZT"}, {"args", {1, 1, true, {{"ptr", "41"}}, 18446744073709551615ull, nullptr}}},
  };
  for (const json& line : lines) {
    SCOPED_TRACE(line.dump());
    json out = host_.Batch(line);
    ASSERT_TRUE(out.contains("error")) << out.dump();
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(out["error"].is_string());
  }
  EXPECT_EQ(host_.LiveObjects(), 0u);  // arguments made before the error are gone
  EXPECT_EQ(host_.faults(), std::vector<std::string>{});
}

TEST_F(HostFake, RefusesADeclarationItCannotCall) {
  // Seventeen integers match the declaration, but the host passes at most 16 parameters, so it
  // refuses the line instead of calling TooManyParameters.
  const json out = Line("TooManyQZT", json(std::vector<int>(17, 1)));
  EXPECT_EQ(out, json({{"error", "TooManyQZT cannot be called: 17 parameters are more than the host passes (16)"}}));
  EXPECT_EQ(host_.LiveObjects(), 0u);
  EXPECT_EQ(host_.faults(), std::vector<std::string>{});
}

TEST_F(HostFake, CountsAndFailsOnlyThePluginsOwnAllocations) {
  if (const char* why = WhyThisProgramsAllocationsAreUnseen()) GTEST_SKIP() << why;
  // With failAlloc 2 the second malloc fails, so 2 blocks were made, while allocs still counts 3
  // attempts. Split with failAlloc 1 counts 0 and still returns all 3 elements, because strings
  // and arrays are allocated by the host.
  json out = Line("AllocateQZT", {3});
  EXPECT_EQ(out["result"], 3);
  EXPECT_EQ(out["allocs"], 3);
  out = Line("AllocateQZT", {3}, 2);
  EXPECT_EQ(out["result"], 2);
  EXPECT_EQ(out["allocs"], 3);
  // Building strings, arrays and memory blocks allocates in the host only.
  EXPECT_EQ(Line("SplitQZT", {"abc"}, 1)["allocs"], 0);
  EXPECT_EQ(Line("SplitQZT", {"abc"}, 1)["result"].size(), 3u);
}

TEST(HostFormat, WritesAnswersInTheDocumentedShape) {
  // FormatAnswer writes the keys in its own fixed order whatever order the JSON object holds:
  // result, exception, same, live, allocs, peak, faults; string results as hex, enc, text. Doubles
  // keep every digit needed to read back the same value, so 0.1 prints as 0.10000000000000001, and
  // 2.0 keeps its ".0".
  const json answer = {{"faults", json::array()}, {"peak", 0}, {"allocs", 0}, {"live", 0}, {"same", false},
                       {"exception", nullptr},     {"result", 0.1}};
  EXPECT_EQ(qzthost::FormatAnswer(answer),
            R"({"result": 0.10000000000000001, "exception": null, "same": false, "live": 0, "allocs": 0, "peak": 0, )"
            R"("faults": []})");
  EXPECT_EQ(qzthost::FormatAnswer(json{{"result", 2.0}}), R"({"result": 2.0})");
  EXPECT_EQ(qzthost::FormatAnswer(json{{"result", {{"text", "x"}, {"enc", 1536}, {"hex", "78"}}}}),
            R"({"result": {"hex": "78", "enc": 1536, "text": "x"}})");
}

// --- threads ------------------------------------------------------------------

// Misbehaving calls on eight threads at once: each answer still counts its
// own call alone (the leak, the faults, the exception, the allocations and
// their peak), exactly as when the calls run one after another.
TEST_F(HostFake, ThreadsEachAnswerCountsItsCallAlone) {
  // Fourteen lines in each of 25 rounds, 350 in all, mixing leaks, faults, exceptions,
  // allocations, failed allocations and an unknown method.
  std::vector<json> lines;
  for (int i = 0; i < 25; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back({{"call", "KeepReferenceQZT"}, {"args", {"kept " + n}}});
    lines.push_back({{"call", "ReleaseArgumentQZT"}, {"args", {"released " + n}}});
    lines.push_back({{"call", "WriteIntoBytesQZT"}, {"args", {"written " + n}}});
    lines.push_back({{"call", "GiveDataBackTwiceQZT"}, {"args", {"twice " + n}}});
    lines.push_back({{"call", "KeepDataQZT"}, {"args", {"kept data " + n}}});
    lines.push_back({{"call", "AskUnknownNameQZT"}, {"args", json::array()}});
    lines.push_back({{"call", "RaiseQZT"}, {"args", {"raised " + n}}});
    lines.push_back({{"call", "GuardedQZT"}, {"args", json::array()}});
    lines.push_back({{"call", "AllocateQZT"}, {"args", {i}}});
    lines.push_back({{"call", "AllocateQZT"}, {"args", {i + 3}}, {"failAlloc", 2}});
    lines.push_back({{"call", "BlockQZT"}, {"args", {"block " + n}}});
    lines.push_back({{"call", "SplitQZT"}, {"args", {"a_b" + n}}});
    lines.push_back({{"call", "EchoQZT"}, {"args", {"echo " + n}}});
    lines.push_back({{"call", "NoSuchQZT"}, {"args", json::array()}});
  }
  std::vector<json> expected;
  // The expected answers come from running every line one after another on this thread.
  for (const json& line : lines) expected.push_back(host_.Batch(line));
  // These two checks make sure the misbehaviour really shows in the expected answers; otherwise
  // equal answers would prove nothing.
  ASSERT_EQ(expected[0]["live"], 1) << expected[0].dump();
  ASSERT_FALSE(expected[1]["faults"].empty()) << expected[1].dump();
  // Three rounds; the ready counter holds all eight threads until each has started, so their calls
  // overlap, and thread t takes lines t, t + 8, t + 16 and so on.
  for (int round = 0; round < 3; ++round) {
    std::vector<json> answers(lines.size());
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        ++ready;
        while (ready.load() < 8) std::this_thread::yield();
        for (size_t i = t; i < lines.size(); i += 8) answers[i] = host_.Batch(lines[i]);
      });
    for (auto& th : threads) th.join();
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(answers[i], expected[i]) << lines[i].dump();
  }
  EXPECT_EQ(host_.faults(), std::vector<std::string>{});  // nothing spilled into the direct stretch
}

// --- values and options -------------------------------------------------------

TEST(HostValues, MemoryBlocksKeepTheOlderFieldLayout) {
  qzthost::Host host;
  // Reads the size and data pointer at fixed byte offsets, as plugin code built against that
  // layout does; a block made with size -1 stores -1 there and holds no bytes.
  REALmemoryBlock block = host.NewMemoryBlock("abc");
  const auto* raw = reinterpret_cast<const uint8_t*>(block);
  int64_t size;
  const char* data;
  std::memcpy(&size, raw + kMemoryBlockSizeOffset, 8);
  std::memcpy(&data, raw + kMemoryBlockDataOffset, 8);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::string(data, 3), "abc");
  REALmemoryBlock negative = host.NewMemoryBlock("abc", -1);
  std::memcpy(&size, reinterpret_cast<const uint8_t*>(negative) + kMemoryBlockSizeOffset, 8);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(host.MemoryBlockBytes(negative), "");
  host.Release(block);
  host.Release(negative);
  EXPECT_EQ(host.LiveObjects(), 0u);
}

TEST(HostValues, ResolverHonoursVersionHiddenAndMissingAtFirst) {
  // With no host version, REALGetRBVersion is not found; a hidden name is never found; a name
  // missing at first is null for its first two lookups and found on the third. All six lookups are
  // logged.
  qzthost::Options options;
  options.hostVersion.reset();
  options.hidden = {"REALLockString"};
  options.missingFirst = {{"REALSetPropValueString", 2}};
  qzthost::Host host(options);
  EXPECT_EQ(qzthost::Host::Resolve("REALGetRBVersion"), nullptr);
  EXPECT_EQ(qzthost::Host::Resolve("REALLockString"), nullptr);
  EXPECT_EQ(qzthost::Host::Resolve("REALSetPropValueString"), nullptr);
  EXPECT_EQ(qzthost::Host::Resolve("REALSetPropValueString"), nullptr);
  EXPECT_NE(qzthost::Host::Resolve("REALSetPropValueString"), nullptr);
  EXPECT_NE(qzthost::Host::Resolve("REALUnlockString"), nullptr);
  EXPECT_EQ(host.lookupLog().size(), 6u);
  EXPECT_EQ(host.faults(), std::vector<std::string>{});  // withheld names are no misuse
}

TEST(HostValues, ObjectServicesFollowTheOptions) {
  // A refused class and an unknown class both give null from NewInstance. The limit of 4 caps the
  // constructor's block at 4 bytes and makes newMemoryBlock(5) fail, and a refused conversion
  // makes the string-data request fail, while UTF-16 of "abc" gives 6 bytes.
  qzthost::Options options;
  options.refusedClasses = {"RuntimeException"};
  options.refusedConversions = {enc::kUTF32};
  options.memoryBlockLimit = 4;
  qzthost::Host host(options);
  auto newInstance = reinterpret_cast<host_fn::NewInstance>(qzthost::Host::Resolve("PluginNewInstance"));
  EXPECT_EQ(newInstance("RuntimeException"), nullptr);
  EXPECT_EQ(newInstance("NoSuchClass"), nullptr);
  REALobject block = newInstance("MemoryBlock");
  ASSERT_NE(block, nullptr);
  auto load = reinterpret_cast<host_fn::LoadObjectMethod>(qzthost::Host::Resolve("REALLoadObjectMethod"));
  auto construct = reinterpret_cast<host_fn::MemoryBlockConstructor>(load(block, "Constructor(bytes as Integer)"));
  ASSERT_NE(construct, nullptr);
  construct(block, 10);
  auto getSize = reinterpret_cast<host_fn::MemoryBlockGetSize>(qzthost::Host::Resolve("memoryBlockGetSize"));
  EXPECT_EQ(getSize(reinterpret_cast<REALmemoryBlock>(block)), 4);  // stays smaller than asked
  auto newBlock = reinterpret_cast<host_fn::NewMemoryBlock>(qzthost::Host::Resolve("newMemoryBlock"));
  EXPECT_EQ(newBlock(5), nullptr);

  REALstring s = host.NewString("abc", enc::kASCII);
  auto getData = reinterpret_cast<host_fn::GetStringData>(qzthost::Host::Resolve("PluginGetStringData"));
  REALstringData record;
  EXPECT_FALSE(getData(s, enc::kUTF32, &record));
  ASSERT_TRUE(getData(s, enc::kUTF16, &record));
  EXPECT_EQ(record.length, 6);
  reinterpret_cast<host_fn::DisposeStringData>(qzthost::Host::Resolve("PluginDisposeStringData"))(&record);
  host.Release(s);
  host.Release(block);
  host.EndCall();
  EXPECT_EQ(host.LiveObjects(), 0u);
  EXPECT_EQ(host.faults(), std::vector<std::string>{});
}

// The benchmark's lean host: the same conversions, no checksums, no quarantine.
TEST(HostValues, LeanModeConvertsAlikeButNeitherChecksNorQuarantines) {
  // The lean host is the one the benchmark uses.
  qzthost::Options options;
  options.lean = true;
  qzthost::Host host(options);
  REALstring s = host.NewString("abc", enc::kUTF8);
  auto getData = reinterpret_cast<host_fn::GetStringData>(qzthost::Host::Resolve("PluginGetStringData"));
  REALstringData record;
  ASSERT_TRUE(getData(s, enc::kUTF16, &record));
  EXPECT_EQ(std::string(static_cast<const char*>(record.data), 6), std::string("a\0b\0c\0", 6));
  const_cast<char*>(static_cast<const char*>(record.data))[0] = 'X';  // the strict host reports this write
  reinterpret_cast<host_fn::DisposeStringData>(qzthost::Host::Resolve("PluginDisposeStringData"))(&record);
  host.Release(s);
  // The released string is freed at once, so its count reads -1 before EndCall, where the strict
  // host would still show 0.
  EXPECT_EQ(host.RefCount(s), -1);  // freed at once, not kept until the call ends
  host.EndCall();
  EXPECT_EQ(host.LiveObjects(), 0u);
  EXPECT_EQ(host.faults(), std::vector<std::string>{});
}

TEST(HostValues, ConvertsExactlyOrNotAtAll) {
  using qzthost::ConvertText;
  // ConvertText gives the converted bytes, or nullopt when any character cannot be converted
  // exactly.
  struct Case {
    std::string bytes;
    uint32_t from, to;
    std::optional<std::string> out;
  } cases[] = {
      {"\xC3\xA9", enc::kUTF8, enc::kMacRoman, "\x8E"},
      {"\x8E", enc::kMacRoman, enc::kUTF8, "\xC3\xA9"},
      {"\x80", enc::kCP1252, enc::kUTF8, "\xE2\x82\xAC"},
      {"\xE9", enc::kLatin1, enc::kUTF16, std::string("\xE9\x00", 2)},
      {"A", enc::kUTF8, enc::kUTF32, std::string("A\0\0\0", 4)},
      {"abc", enc::kUnknown, enc::kUTF8, "abc"},
      {"\xE9", enc::kUnknown, enc::kUTF8, std::nullopt},    // raw bytes beyond ASCII
      {"\xC3\xA9", enc::kUTF8, enc::kASCII, std::nullopt},  // no such character
      {"\xC0\x80", enc::kUTF8, enc::kUTF16, std::nullopt},  // illegal sequence
      {"\xE2\x82", enc::kUTF8, enc::kUTF16, std::nullopt},  // truncated
      {std::string("A", 1), enc::kUTF16, enc::kUTF8, std::nullopt},
      {"abc", 0x0202, enc::kUTF8, std::nullopt},  // a code the host does not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ConvertText(c.bytes, c.from, c.to), c.out);
  }
}

// ICU's own stop callback lets an unassigned default-ignorable character
// (U+200B, U+00AD, U+FEFF, U+034F...) vanish instead of failing; the host's
// callbacks refuse it like any other character the target lacks.
TEST(HostValues, RefusesEveryInexactConversionDefaultIgnorablesIncluded) {
  using qzthost::ConvertText;
  // The targets and their names are parallel arrays, indexed by the same t as each case's out.
  const uint32_t targets[] = {enc::kASCII, enc::kLatin1, enc::kCP1252, enc::kMacRoman};
  const char* const names[] = {"ascii", "latin1", "cp1252", "macroman"};
  struct Case {
    const char* what;
    std::string utf8;
    // What each target (ascii, latin1, cp1252, macroman) makes of it; nullopt: refused.
    std::optional<std::string> out[4];
  } cases[] = {
      {"zero-width space", "a\u200Bb", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"soft hyphen", "a\u00ADb", {std::nullopt, "a\xAD" "b", "a\xAD" "b", std::nullopt}},
      {"U+FEFF mid-text", "a\uFEFFb", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"combining grapheme joiner (a default-ignorable mark)", "a\u034Fb",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"combining acute accent", "e\u0301", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"word joiner", "a\u2060b", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"variation selector", "a\uFE0Fb", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"plain ASCII", "abc 123", {"abc 123", "abc 123", "abc 123", "abc 123"}},
      {"e acute", "caf\u00E9", {std::nullopt, "caf\xE9", "caf\xE9", "caf\x8E"}},
      {"euro sign", "\u20AC5", {std::nullopt, std::nullopt, "\x80" "5", "\xDB" "5"}},
      {"per mille", "\u2030", {std::nullopt, std::nullopt, "\x89", "\xE4"}},
  };
  for (const Case& c : cases) {
    for (size_t t = 0; t < 4; ++t) {
      SCOPED_TRACE(std::string(c.what) + " to " + names[t]);
      EXPECT_EQ(ConvertText(c.utf8, enc::kUTF8, targets[t]), c.out[t]);
      // Back to UTF-8 exactly, where it converted.
      if (c.out[t]) {
        // Where a conversion succeeds, converting back must give the original UTF-8 exactly.
        EXPECT_EQ(ConvertText(*c.out[t], targets[t], enc::kUTF8), c.utf8);
      }
    }
    // UTF-16 and UTF-32 hold every one of them.
    auto utf16 = ConvertText(c.utf8, enc::kUTF8, enc::kUTF16);
    ASSERT_TRUE(utf16.has_value()) << c.what;
    EXPECT_EQ(ConvertText(*utf16, enc::kUTF16, enc::kUTF8), c.utf8);
  }
  // A batch line that asks the host for such a text cannot be called.
  EXPECT_EQ(Batch({{"call", "EncodingToHexQZT"}, {"args", {{{"text", "a\u200Bb"}, {"enc", "ascii"}}}}}),
            (json{{"error", "the host cannot convert the text to encoding ascii"}}));
  // Through the host as plugin code sees it: a view in ASCII of "a\u200Bb"
  // is refused, not "ab".
  qzthost::Host host;
  // Plugin code asking for an ASCII view or conversion gets a refusal, while the string's own
  // UTF-8 bytes stay unchanged.
  REALstring s = host.NewString("a\u200Bb", enc::kUTF8);
  auto getData = reinterpret_cast<host_fn::GetStringData>(qzthost::Host::Resolve("PluginGetStringData"));
  auto convert = reinterpret_cast<host_fn::ConvertString>(qzthost::Host::Resolve("REALConvertString"));
  REALstringData record;
  EXPECT_FALSE(getData(s, enc::kASCII, &record));
  EXPECT_EQ(convert(s, enc::kASCII), nullptr);
  EXPECT_EQ(convert(s, enc::kLatin1), nullptr);
  EXPECT_EQ(host.StringAsUTF8(s), "a\u200Bb");
  host.Release(s);
  host.EndCall();
  EXPECT_EQ(host.LiveObjects(), 0u);
  EXPECT_EQ(host.faults(), std::vector<std::string>{});
}

// --- peak bytes -------------------------------------------------------------------

// Allocations through pointers the compiler cannot see through, so that no
// malloc/free pair is optimised away.
void* (*volatile gMalloc)(size_t) = &std::malloc;
void* (*volatile gRealloc)(void*, size_t) = &std::realloc;
void (*volatile gFree)(void*) = &std::free;

TEST(HostPeak, CountsTheMostBytesHeldAtOnceSinceTheReset) {
  if (const char* why = WhyThisProgramsAllocationsAreUnseen()) GTEST_SKIP() << why;
  // PluginScope marks allocations as the plugin's own; what is held before the reset is left out
  // of every figure.
  void* before = nullptr;
  {
    qzthost::PluginScope plugin;
    before = gMalloc(4096);  // held before the reset: never counted
  }
  qzthost::ResetAllocCount();
  {
    qzthost::PluginScope plugin;
    void* a = gMalloc(1000);
    void* b = gMalloc(500);
    EXPECT_EQ(qzthost::AllocLiveBytes(), 1500);
    gFree(a);
    gFree(before);  // freeing what was held before does not lower the figure
    void* c = gMalloc(200);
    // b grows from 500 to 800, so live goes from 700 to 1000: 1000 and 500 in, 1000 out, 200 in,
    // then 300 more.
    b = gRealloc(b, 800);  // 500 out, 800 in
    EXPECT_EQ(qzthost::AllocLiveBytes(), 1000);
    void* d = gMalloc(600);
    EXPECT_EQ(qzthost::AllocLiveBytes(), 1600);
    {
      // HostScope marks allocations as the host's own, so this one is neither counted nor added to
      // the peak.
      qzthost::HostScope host;
      void* e = gMalloc(100000);  // the host's own: not counted
      gFree(e);
    }
    gFree(b);
    gFree(c);
    gFree(d);
  }
  // Five counted allocations: a, b, c, the realloc and d; 1600 is the most held at once, right
  // after d.
  EXPECT_EQ(qzthost::AllocCount(), 5);
  EXPECT_EQ(qzthost::AllocPeak(), 1600);
  EXPECT_EQ(qzthost::AllocLiveBytes(), 0);
  qzthost::ResetAllocCount();
  EXPECT_EQ(qzthost::AllocPeak(), 0);
}

// Each answer carries the peak of that call alone, measured from a reset before it.
TEST(HostPeak, EveryAnswerCarriesTheCallsOwnPeak) {
  if (!qzthost::AllocHooksEnabled()) GTEST_SKIP() << "the sanitizers own malloc in this build";
  // A call that allocates nothing peaks at 0.
  json out = Call("StrCompBytesQZT", {"abc", "abd"});
  EXPECT_EQ(out["allocs"], 0);
  EXPECT_EQ(out["peak"], 0);
  // A result of n bytes is built in the plugin's own memory first: the peak
  // is at least n (here 2 x 5000 hex digits), and far below the limit.
  out = Call("EncodingToHexQZT", {std::string(5000, 'a')});
  // The result is the 10000-digit hex text of the 5000 bytes, which ResultHex shows as 20000 hex
  // digits.
  ASSERT_EQ(ResultHex(out).size(), 20000u);
  EXPECT_GE(out["peak"].get<int64_t>(), 10000);
  EXPECT_LT(out["peak"].get<int64_t>(), 1000000);
  EXPECT_EQ(ResultPeak(out), out["peak"].get<int64_t>());
  // What an earlier call held does not carry over.
  out = Call("StrCompBytesQZT", {"abc", "abd"});
  EXPECT_EQ(out["peak"], 0);
  // A failed allocation adds nothing.
  out = Batch({{"call", "EncodingToHexQZT"}, {"args", {std::string(5000, 'a')}}, {"failAlloc", 1}});
  EXPECT_LT(out["peak"].get<int64_t>(), 10000);
}

// --- short memory blocks -------------------------------------------------------

TEST(HostShortBlocks, NewMemoryBlockAndTheConstructorHandBackShortBlocks) {
  qzthost::Options options;
  // Blocks come back 2 bytes shorter than asked, never below zero: 5 gives 3, 1 and 0 give 0, and
  // the constructor's 10 gives 8.
  options.shortMemoryBlocks = 2;
  qzthost::Host host(options);
  auto newBlock = reinterpret_cast<host_fn::NewMemoryBlock>(qzthost::Host::Resolve("newMemoryBlock"));
  auto getSize = reinterpret_cast<host_fn::MemoryBlockGetSize>(qzthost::Host::Resolve("memoryBlockGetSize"));
  auto getPtr = reinterpret_cast<host_fn::MemoryBlockGetPtr>(qzthost::Host::Resolve("memoryBlockGetPtr"));
  auto unlock = reinterpret_cast<host_fn::ObjectRef>(qzthost::Host::Resolve("REALUnlockObject"));
  REALmemoryBlock block = newBlock(5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(getSize(block), 3);
  REALmemoryBlock one = newBlock(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(getSize(one), 0);
  REALmemoryBlock empty = newBlock(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(getSize(empty), 0);
  // The constructor, as the plugin uses it past 2 GiB.
  auto newInstance = reinterpret_cast<host_fn::NewInstance>(qzthost::Host::Resolve("PluginNewInstance"));
  auto load = reinterpret_cast<host_fn::LoadObjectMethod>(qzthost::Host::Resolve("REALLoadObjectMethod"));
  REALobject object = newInstance("MemoryBlock");
  auto construct = reinterpret_cast<host_fn::MemoryBlockConstructor>(load(object, "Constructor(bytes as Integer)"));
  ASSERT_NE(construct, nullptr);
  construct(object, 10);
  EXPECT_EQ(getSize(reinterpret_cast<REALmemoryBlock>(object)), 8);
  unlock(object);
  unlock(reinterpret_cast<REALobject>(one));
  unlock(reinterpret_cast<REALobject>(empty));
  host.EndCall();
  EXPECT_EQ(host.faults(), std::vector<std::string>{});
  // A write of the size asked for is caught, inside and past the block.
  std::memcpy(getPtr(block), "hello", 5);
  unlock(reinterpret_cast<REALobject>(block));
  host.EndCall();
  EXPECT_EQ(host.faults(), (std::vector<std::string>{"write into a memory block handed back short",
                                                     "write past the end of a memory block handed back short"}));
  EXPECT_EQ(host.LiveObjects(), 0u);
}

// The plugin must treat a block shorter than asked as an allocation failure:
// "OutOfMemoryException", no result, and not one byte written into the block.
TEST(HostShortBlocks, MemoryBlockResultRaisesOutOfMemoryWithNothingWritten) {
  qzthost::Options options;
  // The real plugin with every memory block one byte short: each line must raise
  // OutOfMemoryException with no result, no fault and no leak.
  options.pluginPath = QZT_PLUGIN_PATH;
  options.shortMemoryBlocks = 1;
  qzthost::Host host(options);
  const json lines[] = {
      {{"call", "_yDecodeMemoryQZT"}, {"args", {{{"mb", "2A293D6A3D79410D0A42"}}}}},
      {{"call", "_yDecodeMemoryQZT"}, {"args", {{{"mb", std::string(2000, '6')}}}}},
  };
  for (const json& line : lines) {
    SCOPED_TRACE(line.dump());
    const json out = host.Batch(line);
    ASSERT_FALSE(out.contains("error")) << out.dump();
    EXPECT_EQ(out["result"], nullptr);
    ASSERT_TRUE(out["exception"].is_object()) << out.dump();
    EXPECT_EQ(out["exception"]["class"], "OutOfMemoryException");
    EXPECT_EQ(out["faults"], json::array());
    EXPECT_EQ(out["live"], 0);
  }
}

// --- end to end -----------------------------------------------------------------

}  // namespace

// Declared outside the unnamed namespace, so it names the plugin's entry point linked into this
// test program.
extern "C" void REALPluginMain(host_fn::Resolver resolver);

namespace {

TEST(HostInProcess, StartsThePluginsCodeLinkedIntoTheTest) {
  qzthost::Host host;
  host.Start(&REALPluginMain);
  // Started in-process, the real plugin registers kMethodCount rows, and EncodingToHexQZT turns
  // "Hi" into the text "4869".
  EXPECT_EQ(host.registration().rows.size(), static_cast<size_t>(kMethodCount));
  json out = host.Batch({{"call", "EncodingToHexQZT"}, {"args", {"Hi"}}});
  EXPECT_EQ(out["result"]["text"], "4869");
  EXPECT_EQ(out["live"], 0);
}

TEST(HostTool, AnswersABatchLineThroughTheRealPlugin) {
  // Runs the qzt binary with the batch command and two input lines; each line gets one output
  // line, the second an error because it is not JSON, and the exit status stays 0.
  const QztRun run =
      RunQzt("batch", "{\"call\": \"EncodingToURLQZT\", \"args\": [\"a b+c\", 1]}\nnot json\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& output = run.out;
  // A result this short is written on the method's stack: no allocation.
  EXPECT_EQ(output,
            "{\"result\": {\"hex\": \"612B6225324263\", \"enc\": 1536, \"text\": \"a+b%2Bc\"}, \"exception\": null, "
            "\"same\": false, \"live\": 0, \"allocs\": 0, \"peak\": 0, \"faults\": []}\n"
            "{\"error\": \"the line is not JSON\"}\n");
}

TEST(HostTool, HarnessCallsTheRealPlugin) {
  // The same line through the harness's default host gives the same text and bytes as the qzt
  // binary.
  json out = Call("EncodingToURLQZT", {"a b+c", 1});
  EXPECT_EQ(ResultText(out), "a+b%2Bc");
  EXPECT_EQ(ResultHex(out), "612B6225324263");
}

// Every failed allocation of this call must give the same answer or raise OutOfMemoryException.
TEST(HostTool, HarnessSweepsAllocationFailures) { ExpectAllocationSweep("EncodingToURLQZT", {"a b+c", 1}); }

}  // namespace
