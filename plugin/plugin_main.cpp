// The library's only export: stores the resolver, learns the host version,
// picks the interface version and registers the method table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "plugin/glue.h"
#include "plugin/method_table.h"
#include "plugin/version.h"

using namespace qzt::internal;

int64_t CurrentREALControlVersion = 9;
const char* gpartname = nullptr;

namespace {

// The plugin-interface version that a host of version v speaks: each
// threshold is a host release that raised it by one (2012.0 gives 10, 2013.0
// gives 11, 2013.03 gives 12, 2013.04 gives 13); older hosts, and a host that
// does not tell its version, speak 9. The comparisons are on doubles against
// these literals.
int64_t InterfaceVersionFor(double v) {
  if (v >= 2013.04) return 13;
  if (v >= 2013.03) return 12;
  if (v >= 2013.0) return 11;
  if (v >= 2012.0) return 10;
  return 9;
}

void RegisterAsModule() {
  char name[100] = {};
  std::snprintf(name, sizeof name, "%s%s", gpartname, "GlobalsQZT");
  // Handed to the host for good: never freed.
  auto* record = static_cast<ModuleRecord*>(std::calloc(1, sizeof(ModuleRecord)));
  if (!record) return;
  auto* rows = static_cast<GlobalMethodEntry*>(std::calloc(kMethodCount, sizeof(GlobalMethodEntry)));
  if (!rows) {
    std::free(record);
    return;
  }
  for (int i = 0; i < kMethodCount; ++i) {
    rows[i].function = globalMethods[i].function;
    rows[i].setter = globalMethods[i].setter;
    rows[i].declaration = globalMethods[i].declaration;
    rows[i].flags = globalMethods[i].flags + 16;
  }
  record->version = static_cast<uint32_t>(CurrentREALControlVersion);
  record->name = strdup(name);
  record->methods = rows;
  record->methodCount = kMethodCount;
  if (REALRegisterModule(record)) return;
  // No host took the record: it is ours to free.
  std::free(record->name);
  std::free(rows);
  std::free(record);
}

}  // namespace

extern "C"
#if defined(_WIN32)
    __declspec(dllexport)
#else
    __attribute__((visibility("default")))
#endif
    void REALPluginMain(host_fn::Resolver resolver) {
  // The call keeps the version text in the file: a linker that drops what
  // nothing references would otherwise be free to drop it.
  (void)VersionStamp();
  gResolver = resolver;
  if (resolver) {
    if (auto getVersion = reinterpret_cast<host_fn::GetRBVersion>(resolver("REALGetRBVersion")))
      rbversion_rbversion = getVersion();
  }
  const double v = rbversion_rbversion;
  CurrentREALControlVersion = InterfaceVersionFor(v);
  if (!resolver) return;

  if (auto tell = reinterpret_cast<host_fn::RegisterPluginVersion>(resolver("RegisterPluginVersion")))
    tell(static_cast<int32_t>(CurrentREALControlVersion & 0xFFFFFFFF));
  gpartname = "String";
  if (REALinRuntime()) std::srand(static_cast<unsigned>(std::time(nullptr)));

  // Hosts from 2013.0 up to 3000.0 take the whole table as one module.
  if (v >= 2013.0 && v < 3000.0) {
    RegisterAsModule();
    return;
  }
  for (int i = 0; i < kMethodCount; ++i) REALRegisterMethod(&globalMethods[i]);
}
