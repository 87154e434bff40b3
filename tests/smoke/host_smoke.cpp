// A host in one file, for every platform the plugin is built for: it loads
// the library (LoadLibrary or dlopen), registers it through REALPluginMain
// with a resolver of its own, calls a few methods whose answers are known and
// checks that every string reference is given back. It knows nothing of the
// plugin but plugin/host_abi.h, so it runs where the strict host stand-in
// cannot be built. Usage: qzt_host_smoke PATH-TO-LIBRARY; exit status 0 when every check
// holds, 1 with the failed checks on standard error otherwise.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "plugin/host_abi.h"
#include "tests/hex_of.h"

struct REALstringStruct {
  std::string bytes;
  uint32_t encoding;
  int references;
};

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
}

// Every string this host made and still holds a reference to.
std::set<REALstring> live;
std::set<std::string> unknownNames;
// Module records pass to the host for good: like a real host it keeps them
// for the life of the process, past the static destructors, so leak checkers
// see them held, not lost.
std::vector<ModuleRecord*>& modules = *new std::vector<ModuleRecord*>;

REALstring NewString(const std::string& bytes, uint32_t encoding) {
  REALstring s = new REALstringStruct{bytes, encoding, 1};
  live.insert(s);
  return s;
}

bool Live(REALstring s) {
  const bool ok = live.count(s) != 0;
  Check(ok, "the plugin used a string that is not alive");
  return ok;
}

void Release(REALstring s) {
  if (!s || !Live(s)) return;
  if (--s->references == 0) {
    live.erase(s);
    delete s;
  }
}

double HostVersion() { return 2024.0; }
void RegisterModule(ModuleRecord* record) { modules.push_back(record); }
void LockString(REALstring s) {
  if (s && Live(s)) ++s->references;
}
const char* StringGetCString(REALstring s) { return s && Live(s) ? s->bytes.c_str() : ""; }
int64_t LenB(REALstring s) { return s && Live(s) ? static_cast<int64_t>(s->bytes.size()) : 0; }
void* LoadGlobalMethod(const char*, const char* declaration) {
  return std::strcmp(declaration, "LenB( s as string ) as integer") == 0 ? reinterpret_cast<void*>(&LenB) : nullptr;
}
uint32_t GetStringEncoding(REALstring s) { return s && Live(s) ? s->encoding : enc::kUnknown; }
REALstring BuildString(const void* bytes, int32_t length) {
  return NewString(std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)), enc::kUnknown);
}
void SetStringEncoding(REALstring s, uint32_t encoding) {
  if (s && Live(s)) s->encoding = encoding;
}

// The services a plain string method needs; every other name is answered
// with null, as a host without that entry point would, and recorded.
void* Resolve(const char* name) {
  static const std::map<std::string, void*> services = {
      {"REALGetRBVersion", reinterpret_cast<void*>(&HostVersion)},
      {"PluginRegisterModule", reinterpret_cast<void*>(&RegisterModule)},
      {"REALLockString", reinterpret_cast<void*>(&LockString)},
      {"REALUnlockString", reinterpret_cast<void*>(&Release)},
      {"StringGetCString", reinterpret_cast<void*>(&StringGetCString)},
      {"REALLoadGlobalMethod", reinterpret_cast<void*>(&LoadGlobalMethod)},
      {"REALGetStringEncoding", reinterpret_cast<void*>(&GetStringEncoding)},
      {"REALBuildString", reinterpret_cast<void*>(&BuildString)},
      {"REALSetStringEncoding", reinterpret_cast<void*>(&SetStringEncoding)},
  };
  const auto found = services.find(name ? name : "");
  if (found != services.end()) return found->second;
  unknownNames.insert(name ? name : "(null)");
  return nullptr;
}

void* Method(const char* declaration) {
  for (const ModuleRecord* module : modules)
    for (int64_t i = 0; i < module->methodCount; ++i)
      if (std::strcmp(module->methods[i].declaration, declaration) == 0) return module->methods[i].function;
  Check(false, std::string("no method registered as ") + declaration);
  return nullptr;
}

// Calls a method that takes strings (and an integer option when given) and
// returns a string, and checks the result's bytes and encoding; the host
// gives back its references to the arguments and the result.
void ExpectString(const char* declaration, const std::vector<std::string>& args, const int64_t* option,
                  const std::string& want, uint32_t wantEncoding) {
  void* fn = Method(declaration);
  if (!fn) return;
  std::vector<REALstring> in;
  for (const std::string& a : args) in.push_back(NewString(a, enc::kUTF8));
  REALstring out = nullptr;
  if (in.size() == 1 && option)
    out = reinterpret_cast<REALstring (*)(REALstring, int64_t)>(fn)(in[0], *option);
  else if (in.size() == 1)
    out = reinterpret_cast<REALstring (*)(REALstring)>(fn)(in[0]);
  const std::string what = std::string(declaration) + " on \"" + (args.empty() ? "" : args[0].substr(0, 40)) + "\"";
  Check(out && live.count(out), what + ": a live string comes back");
  if (out && live.count(out)) {
    Check(out->bytes == want, what + ": gave " + out->bytes.substr(0, 60) + ", want " + want.substr(0, 60));
    Check(out->encoding == wantEncoding, what + ": encoding " + std::to_string(out->encoding));
  }
  Release(out);
  for (REALstring s : in) Release(s);
}

int64_t CallInteger(const char* declaration, const std::string& a, const std::string& b) {
  void* fn = Method(declaration);
  if (!fn) return 0;
  REALstring x = NewString(a, enc::kUTF8), y = NewString(b, enc::kUTF8);
  const int64_t result = reinterpret_cast<int64_t (*)(REALstring, REALstring)>(fn)(x, y);
  Release(x);
  Release(y);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qzt_host_smoke PATH-TO-LIBRARY\n");
    return 2;
  }
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(argv[1]);
  void* entry = library ? reinterpret_cast<void*>(GetProcAddress(library, "REALPluginMain")) : nullptr;
#else
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  void* entry = library ? dlsym(library, "REALPluginMain") : nullptr;
#endif
  if (!entry) {
    std::fprintf(stderr, "FAILED: cannot load %s or find REALPluginMain in it\n", argv[1]);
    return 1;
  }
  reinterpret_cast<PluginMainFn>(entry)(&Resolve);

  Check(modules.size() == 1, "one module registered, got " + std::to_string(modules.size()));
  if (modules.size() == 1) {
    Check(std::strcmp(modules[0]->name, "StringGlobalsQZT") == 0, std::string("module name ") + modules[0]->name);
    Check(modules[0]->methodCount == 64, "64 methods, got " + std::to_string(modules[0]->methodCount));
  }

  const int64_t plusForSpace = 1;
  ExpectString("EncodingToURLQZT(s as string, options as integer) as string", {"a b+c"}, &plusForSpace,
               "a+b%2Bc", enc::kASCII);
  ExpectString("EncodingToHTMLQZT(s as string, options as integer = 0) as string", {"Tom & Jerry's caf\xC3\xA9"},
               nullptr, "Tom &amp; Jerry&#39;s caf&eacute;", enc::kASCII);
  // Nothing to replace: the argument itself comes back, with a reference of
  // its own.
  ExpectString("EncodingToHTMLQZT(s as string, options as integer = 0) as string", {"Hello, world"}, nullptr,
               "Hello, world", enc::kUTF8);
  // Long enough for every block path of this processor.
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 7) & 0xFF);
  ExpectString("EncodingToHexQZT(s as string) as string", {bytes}, nullptr, HexOf(bytes), enc::kASCII);
  ExpectString("DecodingFromHexQZT(s as string) as string", {HexOf(bytes)}, nullptr, bytes, enc::kUnknown);

  Check(CallInteger("InStrBytesQZT(target as string, find as string) as integer", "hello", "ol") == 3,
        "InStrBytesQZT(\"hello\", \"ol\") is 3");
  Check(CallInteger("StrCompBytesQZT(a as string, b as string) as integer", "ab", "abc") == -1,
        "StrCompBytesQZT(\"ab\", \"abc\") is -1");

  Check(live.empty(), std::to_string(live.size()) + " strings still alive at the end");
  std::printf("qzt_host_smoke: %s: %s; entry points it asked for that this host lacks:", argv[1],
              failures ? "FAILED" : "every check holds");
  for (const std::string& name : unknownNames) std::printf(" %s", name.c_str());
  std::printf("\n");
  return failures ? 1 : 0;
}
