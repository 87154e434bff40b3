// The entry-point cells. A flagged cell asks the resolver once, also when the
// answer is null; a retried cell asks again while it holds null.
#include "plugin/glue.h"

#include <atomic>

namespace qzt::internal {

host_fn::Resolver gResolver = nullptr;
double rbversion_rbversion = 0.0;

namespace {

void* Resolve(const char* name) { return gResolver ? gResolver(name) : nullptr; }

// Methods may run on several threads at once, so a cell is one atomic word:
// two threads that fill it together store the same answer, and a relaxed load
// costs what a plain one does.
const char kNotLookedUp = 0;
void* const kUnknown = const_cast<char*>(&kNotLookedUp);

template <typename Fn>
struct FlaggedCell {
  std::atomic<void*> entry{kUnknown};
  Fn Get(const char* name) {
    void* p = entry.load(std::memory_order_relaxed);
    if (p == kUnknown) {
      p = Resolve(name);
      entry.store(p, std::memory_order_relaxed);
    }
    return reinterpret_cast<Fn>(p);
  }
};

template <typename Fn>
struct RetriedCell {
  std::atomic<void*> entry{nullptr};
  Fn Get(const char* name) {
    void* p = entry.load(std::memory_order_relaxed);
    if (!p) {
      p = Resolve(name);
      entry.store(p, std::memory_order_relaxed);
    }
    return reinterpret_cast<Fn>(p);
  }
};

// A value found once per process through another entry point (a method the
// host loads by declaration): a flagged cell whose lookup is given.
template <typename Fn>
struct LoadedCell {
  std::atomic<void*> entry{kUnknown};
  template <typename Load>
  Fn Get(Load&& load) {
    void* p = entry.load(std::memory_order_relaxed);
    if (p == kUnknown) {
      p = reinterpret_cast<void*>(load());
      entry.store(p, std::memory_order_relaxed);
    }
    return reinterpret_cast<Fn>(p);
  }
};

}  // namespace

// For entry points whose callers must know whether the call was made: true
// when the host has the entry point and it was called.
#define QZT_CALL_IF_PRESENT(type, name, ...)                      \
  static FlaggedCell<host_fn::type> cell;                         \
  if (auto fn = cell.Get(name)) {                                 \
    fn(__VA_ARGS__);                                              \
    return true;                                                  \
  }                                                               \
  return false

#define QZT_CALL_OR(neutral, cell_kind, type, name, ...)          \
  static cell_kind<host_fn::type> cell;                           \
  if (auto fn = cell.Get(name)) return fn(__VA_ARGS__);           \
  return neutral

bool REALinRuntime() { QZT_CALL_OR(false, FlaggedCell, InRuntime, "REALinRuntime"); }
bool REALRegisterModule(ModuleRecord* record) { QZT_CALL_IF_PRESENT(RegisterModule, "PluginRegisterModule", record); }
void REALRegisterMethod(GlobalMethodEntry* row) {
  QZT_CALL_OR(void(), FlaggedCell, RegisterMethod, "PluginRegisterMethod", row);
}

bool REALLockString(REALstring s) { QZT_CALL_IF_PRESENT(StringRef, "REALLockString", s); }
void REALUnlockString(REALstring s) { QZT_CALL_OR(void(), FlaggedCell, StringRef, "REALUnlockString", s); }
static FlaggedCell<host_fn::StringGetCString> stringGetCStringCell;
const char* REALStringGetCString(REALstring s) {
  if (auto fn = stringGetCStringCell.Get("StringGetCString")) return fn(s);
  return nullptr;
}

static host_fn::LenB LoadedLenB() {
  static FlaggedCell<host_fn::LoadGlobalMethod> loader;
  static LoadedCell<host_fn::LenB> lenB;
  return lenB.Get([] {
    auto load = loader.Get("REALLoadGlobalMethod");
    return load ? load(nullptr, "LenB( s as string ) as integer") : nullptr;
  });
}
int64_t REALStringLenB(REALstring s) {
  auto fn = LoadedLenB();
  return fn ? fn(s) : 0;
}

bool REALHasStringBytes() {
  // The pointer function first, then LenB: the order in which a string's
  // first read looks them up.
  const bool pointer = stringGetCStringCell.Get("StringGetCString") != nullptr;
  const bool length = LoadedLenB() != nullptr;
  return pointer && length;
}

uint32_t REALGetStringEncoding(REALstring s) {
  QZT_CALL_OR(0u, FlaggedCell, GetStringEncoding, "REALGetStringEncoding", s);
}
bool REALGetStringData(REALstring s, uint32_t encoding, REALstringData* record) {
  QZT_CALL_OR(false, FlaggedCell, GetStringData, "PluginGetStringData", s, encoding, record);
}
void REALDisposeStringData(REALstringData* record) {
  QZT_CALL_OR(void(), FlaggedCell, DisposeStringData, "PluginDisposeStringData", record);
}
REALstring originalREALBuildString(const void* bytes, int32_t length) {
  QZT_CALL_OR(nullptr, FlaggedCell, BuildString, "REALBuildString", bytes, length);
}
REALstring REALBuildStringWithEncoding(const void* bytes, int32_t length, uint32_t encoding) {
  QZT_CALL_OR(nullptr, FlaggedCell, BuildStringWithEncoding, "REALBuildStringWithEncoding", bytes, length,
              encoding);
}
void REALSetStringEncoding(REALstring s, uint32_t encoding) {
  QZT_CALL_OR(void(), FlaggedCell, SetStringEncoding, "REALSetStringEncoding", s, encoding);
}
REALstring REALConvertString(REALstring s, uint32_t encoding) {
  QZT_CALL_OR(nullptr, FlaggedCell, ConvertString, "REALConvertString", s, encoding);
}

REALobject REALnewInstance(const char* className) {
  QZT_CALL_OR(nullptr, FlaggedCell, NewInstance, "PluginNewInstance", className);
}
void REALSetPropValueString(REALobject o, const char* name, REALstring value) {
  QZT_CALL_OR(void(), RetriedCell, SetPropValueString, "REALSetPropValueString", o, name, value);
}
void REALSetPropValueInteger(REALobject o, const char* name, int64_t value) {
  QZT_CALL_OR(void(), RetriedCell, SetPropValueInteger, "REALSetPropValueInteger", o, name, value);
}
void REALRaiseException(REALobject exception) {
  QZT_CALL_OR(void(), FlaggedCell, RaiseException, "RuntimeRaiseException", exception);
}
bool REALLockObject(REALobject o) { QZT_CALL_IF_PRESENT(ObjectRef, "REALLockObject", o); }
void REALUnlockObject(REALobject o) { QZT_CALL_OR(void(), FlaggedCell, ObjectRef, "REALUnlockObject", o); }

host_fn::MemoryBlockConstructor REALLoadMemoryBlockConstructor(REALobject block) {
  // Looked up once per process: the constructor is the same for every block.
  static FlaggedCell<host_fn::LoadObjectMethod> loader;
  static LoadedCell<host_fn::MemoryBlockConstructor> constructor;
  return constructor.Get([block] {
    auto load = loader.Get("REALLoadObjectMethod");
    return load ? load(block, "Constructor(bytes as Integer)") : nullptr;
  });
}

REALmemoryBlock REALNewMemoryBlockOriginal(int32_t size) {
  QZT_CALL_OR(nullptr, RetriedCell, NewMemoryBlock, "newMemoryBlock", size);
}

static FlaggedCell<host_fn::GuardedCall> guardedCallCell;
bool REALHasCallFunctionWithExceptionHandler() {
  return guardedCallCell.Get("PluginCallFunctionWithExceptionHandler") != nullptr;
}
REALobject REALCallFunctionWithExceptionHandler(void (*fn)(void*), void* arg) {
  if (auto call = guardedCallCell.Get("PluginCallFunctionWithExceptionHandler")) return call(fn, arg);
  return nullptr;
}

void* REALMemoryBlockGetPtr(REALmemoryBlock block) {
  QZT_CALL_OR(nullptr, FlaggedCell, MemoryBlockGetPtr, "memoryBlockGetPtr", block);
}
int64_t REALMemoryBlockGetSize(REALmemoryBlock block) {
  QZT_CALL_OR(int64_t{0}, FlaggedCell, MemoryBlockGetSize, "memoryBlockGetSize", block);
}
REALarray REALCreateArray(int32_t type, int64_t upperBound) {
  QZT_CALL_OR(nullptr, FlaggedCell, CreateArray, "RuntimeArrayCreateSingleDimBoundedArray", type, upperBound);
}
static FlaggedCell<host_fn::UBound> uboundCell;
bool REALHasGetArrayUBound() { return uboundCell.Get("RuntimeUBound") != nullptr; }
int64_t REALGetArrayUBound(REALarray array) {
  if (auto fn = uboundCell.Get("RuntimeUBound")) return fn(array);
  return 0;
}
host_fn::StringArrayInsert REALInsertArrayValueString(REALarray array) {
  static RetriedCell<host_fn::StringArrayInsertProc> cell;
  if (auto proc = cell.Get("PluginStringArrayInsertProc"))
    return reinterpret_cast<host_fn::StringArrayInsert>(proc(array));
  return nullptr;
}

}  // namespace qzt::internal
