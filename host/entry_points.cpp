// Every entry point the resolver hands out, with the shapes of host_abi.h.
// Each one first leaves plugin scope (the host's own allocations are never
// counted or failed), takes the host's lock (calls on several threads take
// turns inside the host), then checks every handle against the registry.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "host/state.h"
#include "host/text_encodings.h"

namespace qzthost {
namespace {

// These are compared with strcmp, so a plugin's text must match byte for byte, spaces included.
constexpr char kLenBDeclaration[] = "LenB( s as string ) as integer";
constexpr char kConstructorDeclaration[] = "Constructor(bytes as Integer)";
// Written into bytes 8–15 of every string-data record's hostPrivate and checked again on dispose,
// to tell records this host filled from any others.
constexpr uint64_t kRecordMagic = 0x51A7D47AC0DE5EEDull;

// The current host's insides, locked for as long as the entry point runs.
struct Entered {
  // s is null when no host exists. The lock is then empty and each entry point returns a neutral
  // value. s is declared first, so it is set before lock reads it.
  State* s = CurrentState();
  std::unique_lock<std::recursive_mutex> lock = s ? s->Lock() : std::unique_lock<std::recursive_mutex>();
};

// Every handle kind except String.
const std::initializer_list<ObjectKind> kAnyObject = {ObjectKind::Object, ObjectKind::MemoryBlock, ObjectKind::Array};

// The only class names NewInstance will make.
bool KnownClass(const std::string& name) {
  return name == "OutOfMemoryException" || name == "OutOfBoundsException" || name == "RuntimeException" ||
         name == "IllegalCastException" || name == "MemoryBlock";
}

// Loaders hand out methods the way the resolver hands out entry points:
// hidden and missing-at-first apply to them by their short name.
bool Withheld(State* s, const std::string& name) {
  // Hidden names are always withheld. missingLeft counts down per name, so a count of 2 withholds
  // the first two loads and the third succeeds.
  if (s->options.hidden.count(name)) return true;
  if (auto it = s->missingLeft.find(name); it != s->missingLeft.end() && it->second > 0) {
    --it->second;
    return true;
  }
  return false;
}

// --- start-up ----------------------------------------------------------------

double GetRBVersion() {
  HostScope scope;
  Entered e;
  State* s = e.s;
  // Gives 0.0 with no host or no version set. Resolve also refuses this entry point when
  // hostVersion is unset.
  return s && s->options.hostVersion ? *s->options.hostVersion : 0.0;
}

void RegisterPluginVersion(int32_t version) {
  HostScope scope;
  Entered e;
  if (State* s = e.s) s->registration.interfaceVersion = version;
}

bool InRuntime() {
  HostScope scope;
  Entered e;
  State* s = e.s;
  return s && s->options.inRuntime;
}

// The declaration text is copied so the row does not depend on the plugin's string. A null
// declaration becomes "", which has no '(' and leaves parsed empty.
RegisteredRow CopyRow(const GlobalMethodEntry& entry) {
  RegisteredRow row;
  row.declaration = entry.declaration ? entry.declaration : "";
  row.flags = entry.flags;
  row.function = entry.function;
  row.setter = entry.setter;
  row.parsed = ParseDeclaration(row.declaration);
  return row;
}

// Module records pass to the host for good: like a real host it keeps them
// for the life of the process (so leak checkers see them held, not lost).
void KeepForever(const ModuleRecord* record) {
  // Allocated with new and never deleted, so the records stay reachable even during static
  // destruction.
  static auto* kept = new std::vector<const ModuleRecord*>;
  kept->push_back(record);
}

void RegisterModule(ModuleRecord* record) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  if (!record) {
    s->Fault("PluginRegisterModule: null record");
    return;
  }
  KeepForever(record);
  // Read as laid out: version at 0, name at 8, rows at 16, count at 24.
  auto* bytes = reinterpret_cast<const uint8_t*>(record);
  uint32_t version;
  const char* name;
  const GlobalMethodEntry* rows;
  int64_t count;
  std::memcpy(&version, bytes + 0, 4);
  std::memcpy(&name, bytes + 8, 8);
  std::memcpy(&rows, bytes + 16, 8);
  std::memcpy(&count, bytes + 24, 8);
  // The module's name, version and count are stored before the count check, so a rejected record
  // still shows them.
  Registration& r = s->registration;
  r.module = true;
  r.moduleVersion = version;
  r.moduleName = name ? name : "";
  r.moduleCount = count;
  if (count < 0 || (count > 0 && !rows)) {
    s->Fault("PluginRegisterModule: bad method list");
    return;
  }
  // Reads count contiguous entries starting at rows.
  for (int64_t i = 0; i < count; ++i) r.rows.push_back(CopyRow(rows[i]));
}

void RegisterMethod(GlobalMethodEntry* row) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  if (!row) {
    s->Fault("PluginRegisterMethod: null row");
    return;
  }
  s->registration.methods = true;
  s->registration.rows.push_back(CopyRow(*row));
}

// --- strings -----------------------------------------------------------------

void LockString(REALstring str) {
  HostScope scope;
  Entered e;
  // Lock adds one reference. Unlock (below) drops one, and the string dies when the count reaches
  // zero.
  if (State* s = e.s)
    if (Object* o = s->Use(str, "REALLockString", {ObjectKind::String})) s->Retain(o);
}

void UnlockString(REALstring str) {
  HostScope scope;
  Entered e;
  if (State* s = e.s)
    if (Object* o = s->Use(str, "REALUnlockString", {ObjectKind::String})) s->Drop(o);
}

const char* StringGetCString(REALstring str) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  Object* o = s->Use(str, "StringGetCString", {ObjectKind::String});
  // A bad handle yields "" rather than null. Null is returned only when there is no host.
  if (!o) return "";
  // The first hand-out records a checksum of the bytes and terminator. A later write through the
  // returned pointer is then reported when the string dies or its call ends.
  s->HandOut(o);
  return o->bytes;
}

int64_t LenB(REALstring str) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return 0;
  Object* o = s->Use(str, "LenB", {ObjectKind::String});
  // Length in bytes, not counting the terminator.
  return o ? static_cast<int64_t>(o->length) : 0;
}

void* LoadGlobalMethod(const char* module, const char* declaration) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  // Only LenB, with its exact declaration and no module, is served. Anything else faults.
  if (module || !declaration || std::strcmp(declaration, kLenBDeclaration) != 0) {
    s->Fault(std::string("REALLoadGlobalMethod: unknown method '") + (declaration ? declaration : "(null)") + "'" +
             (module ? std::string(" in module '") + module + "'" : ""));
    return nullptr;
  }
  return Withheld(s, "LenB") ? nullptr : reinterpret_cast<void*>(&LenB);
}

uint32_t GetStringEncoding(REALstring str) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return 0;
  Object* o = s->Use(str, "REALGetStringEncoding", {ObjectKind::String});
  return o ? o->encoding : 0;
}

bool GetStringData(REALstring str, uint32_t encoding, REALstringData* record) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return false;
  Object* o = s->Use(str, "PluginGetStringData", {ObjectKind::String});
  if (!o) return false;
  if (!record) {
    s->Fault("PluginGetStringData: null record");
    return false;
  }
  // A refused encoding fails quietly, with no fault, the same as a conversion that cannot be done.
  if (s->options.refusedConversions.count(encoding)) return false;
  auto converted = ConvertText({o->bytes, o->length}, o->encoding, encoding);
  if (!converted) return false;
  // Exactly the converted bytes, with nothing readable after them.
  State::Record r;
  r.length = converted->size();
  // An empty result still gets a one-byte allocation, so data is never null.
  r.buffer = static_cast<char*>(std::malloc(r.length ? r.length : 1));
  std::memcpy(r.buffer, converted->data(), r.length);
  // Lean mode keeps no checksum. DisposeStringData then frees the buffer at once.
  if (!s->options.lean) r.checksum = Checksum(r.buffer, r.length);
  // The owner ties the record to the current call, so EndCall for that call finds it.
  r.owner = s->Call().id;
  const uint64_t id = s->nextRecord++;
  s->records.emplace(id, r);
  // The struct is zeroed first so unset fields read as zero. hostPrivate gets the id in bytes 0–7
  // and the magic in bytes 8–15, both read back by DisposeStringData.
  std::memset(record, 0, sizeof *record);
  record->data = r.buffer;
  record->length = static_cast<int64_t>(r.length);
  std::memcpy(record->hostPrivate, &id, 8);
  std::memcpy(record->hostPrivate + 8, &kRecordMagic, 8);
  return true;
}

void DisposeStringData(REALstringData* record) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  // id and magic stay zero for a null record, which then falls into the unknown-record fault.
  uint64_t id = 0, magic = 0;
  if (record) {
    std::memcpy(&id, record->hostPrivate, 8);
    std::memcpy(&magic, record->hostPrivate + 8, 8);
  }
  auto it = s->records.find(id);
  if (!record || magic != kRecordMagic || it == s->records.end()) {
    s->Fault("PluginDisposeStringData: unknown record");
    return;
  }
  if (it->second.disposed) {
    s->Fault("PluginDisposeStringData: record given back twice");
    return;
  }
  // Outside lean mode the record is kept, marked disposed, so a second dispose is caught and
  // EndCall frees it later. In lean mode it is erased here, and a second dispose is reported as
  // unknown.
  it->second.disposed = true;
  if (s->options.lean) {
    std::free(it->second.buffer);
    s->records.erase(it);
    return;
  }
  // A changed checksum means the plugin wrote into the buffer between get and dispose. The
  // checksum is then reset so each write is reported once.
  if (Checksum(it->second.buffer, it->second.length) != it->second.checksum) {
    s->Fault("write into host-owned string data");
    it->second.checksum = Checksum(it->second.buffer, it->second.length);
  }
}

// Has no HostScope of its own; both callers open one before calling.
REALstring Build(const char* entry, const void* bytes, int32_t length, uint32_t encoding) {
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  // A negative length, or a null pointer with a positive length, faults. Length 0 with null bytes
  // gives an empty string.
  if (length < 0 || (length > 0 && !bytes)) {
    s->Fault(std::string(entry) + ": bad bytes or length");
    return nullptr;
  }
  return s->MakeString(bytes, static_cast<size_t>(length), encoding);
}

REALstring BuildString(const void* bytes, int32_t length) {
  HostScope scope;
  return Build("REALBuildString", bytes, length, enc::kUnknown);  // untagged until told
}

REALstring BuildStringWithEncoding(const void* bytes, int32_t length, uint32_t encoding) {
  HostScope scope;
  return Build("REALBuildStringWithEncoding", bytes, length, encoding);
}

void SetStringEncoding(REALstring str, uint32_t encoding) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  Object* o = s->Use(str, "REALSetStringEncoding", {ObjectKind::String});
  if (!o) return;
  // Strings are values: re-tagging one that others also hold changes their text.
  if (o->refs > 1) s->Fault("REALSetStringEncoding: string is shared");
  o->encoding = encoding;
}

REALstring ConvertString(REALstring str, uint32_t encoding) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  Object* o = s->Use(str, "REALConvertString", {ObjectKind::String});
  if (!o) return nullptr;
  // A failed conversion gives null. Success gives a new string, and the original keeps its bytes
  // and tag.
  auto converted = ConvertText({o->bytes, o->length}, o->encoding, encoding);
  if (!converted) return nullptr;
  return s->MakeString(converted->data(), converted->size(), encoding);
}

// --- objects and exceptions --------------------------------------------------

REALobject NewInstance(const char* className) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  if (!className) {
    s->Fault("PluginNewInstance: null class name");
    return nullptr;
  }
  // Unknown or refused classes give null with no fault.
  if (!KnownClass(className) || s->options.refusedClasses.count(className)) return nullptr;
  return As<REALobject>(s->MakeObject(className));
}

void SetPropValueString(REALobject object, const char* name, REALstring value) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  Object* o = s->Use(object, "REALSetPropValueString", {ObjectKind::Object});
  if (!o) return;
  // Message is the only string property.
  if (!name || std::strcmp(name, "Message") != 0) {
    s->Fault(std::string("REALSetPropValueString: no property '") + (name ? name : "(null)") + "'");
    return;
  }
  Object* v = nullptr;
  // A null value clears Message. A bad handle returns and leaves the property unchanged.
  if (value && !(v = s->Use(value, "REALSetPropValueString", {ObjectKind::String}))) return;
  // The new value is retained before the old one is dropped. Setting the same string again
  // therefore never lets its count reach zero in between.
  if (v) s->Retain(v);
  s->DropHandle(std::exchange(o->message, value), "REALSetPropValueString");
}

void SetPropValueInteger(REALobject object, const char* name, int64_t value) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  Object* o = s->Use(object, "REALSetPropValueInteger", {ObjectKind::Object});
  if (!o) return;
  if (!name || std::strcmp(name, "ErrorNumber") != 0) {
    s->Fault(std::string("REALSetPropValueInteger: no property '") + (name ? name : "(null)") + "'");
    return;
  }
  o->errorNumber = value;
}

void RaiseException(REALobject exception) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  Object* o = s->Use(exception, "RuntimeRaiseException", {ObjectKind::Object});
  if (!o) return;
  // Raise takes the host's own reference to the exception.
  s->Raise(o);
}

void LockObject(REALobject object) {
  HostScope scope;
  Entered e;
  if (State* s = e.s)
    if (Object* o = s->Use(object, "REALLockObject", kAnyObject)) s->Retain(o);
}

void UnlockObject(REALobject object) {
  HostScope scope;
  Entered e;
  if (State* s = e.s)
    if (Object* o = s->Use(object, "REALUnlockObject", kAnyObject)) s->Drop(o);
}

// --- memory blocks -----------------------------------------------------------

// Gives the block n zeroed bytes (as many as the limit allows; with short
// blocks, that many fewer, the bytes asked for past them filled with
// kShortBlockFill so that a write there shows). False when the host is out
// of memory: the block stays as it was.
bool Resize(State* s, Object* block, int64_t n) {
  // Example: with no limit (-1), shortMemoryBlocks 4 and n 10, n becomes 6. Ten bytes plus one are
  // allocated, bytes 6–9 get the fill, blockSize and capacity are 6, and asked is 10. A limit of 8
  // would first cut n to 8.
  const int64_t asked = n;
  if (s->options.memoryBlockLimit >= 0) n = std::min(n, s->options.memoryBlockLimit);
  const bool shortened = s->options.shortMemoryBlocks > 0 && n > 0;
  if (shortened) n = std::max<int64_t>(0, n - s->options.shortMemoryBlocks);
  const size_t allocated = static_cast<size_t>(shortened ? asked : n);
  // The extra byte leaves a zero past the end of the block.
  auto* data = static_cast<uint8_t*>(std::calloc(allocated + 1, 1));
  if (!data) return false;
  if (shortened) std::memset(data + n, kShortBlockFill, static_cast<size_t>(asked - n));
  // The old data is freed only after the new allocation succeeds, so a failure leaves the block as
  // it was.
  std::free(block->cell.blockData);
  block->cell.blockData = data;
  block->cell.blockSize = n;
  block->capacity = static_cast<size_t>(n);
  block->asked = shortened ? static_cast<size_t>(asked) : 0;
  return true;
}

void MemoryBlockConstructor(REALobject object, int64_t size) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  Object* o = s->Use(object, "MemoryBlock.Constructor", {ObjectKind::MemoryBlock});
  if (!o) return;
  if (size < 0) {
    s->Fault("MemoryBlock.Constructor: negative size");
    return;
  }
  // If Resize fails, the block keeps its previous contents and size.
  Resize(s, o, size);
}

void* LoadObjectMethod(REALobject object, const char* declaration) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  Object* o = s->Use(object, "REALLoadObjectMethod", kAnyObject);
  if (!o) return nullptr;
  // Only the MemoryBlock constructor, with its exact declaration, is served.
  if (o->kind != ObjectKind::MemoryBlock || !declaration || std::strcmp(declaration, kConstructorDeclaration) != 0) {
    s->Fault(std::string("REALLoadObjectMethod: unknown method '") + (declaration ? declaration : "(null)") +
             "' of " + (o->className.empty() ? "an array" : o->className));
    return nullptr;
  }
  return Withheld(s, "Constructor") ? nullptr : reinterpret_cast<void*>(&MemoryBlockConstructor);
}

REALmemoryBlock NewMemoryBlock(int32_t size) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  if (size < 0) {
    s->Fault("newMemoryBlock: negative size");
    return nullptr;
  }
  // A size over the limit gives null with no fault, like running out of memory.
  if (s->options.memoryBlockLimit >= 0 && size > s->options.memoryBlockLimit) return nullptr;
  Object* o = s->MakeObject("MemoryBlock");
  const bool made = Resize(s, o, size);
  // Without short blocks, any size other than the one asked for counts as failure. With short
  // blocks, a smaller block is returned on purpose. A refused block is dropped and the plugin gets
  // null.
  if (!made || (o->cell.blockSize != size && s->options.shortMemoryBlocks <= 0)) {
    s->Drop(o);
    return nullptr;
  }
  return As<REALmemoryBlock>(o);
}

REALobject CallFunctionWithExceptionHandler(void (*fn)(void*), void* arg) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  if (!fn) {
    s->Fault("PluginCallFunctionWithExceptionHandler: null function");
    return nullptr;
  }
  REALobject caught = nullptr;
  // While fn runs, Raise stores exceptions in caught instead of pending. The stack lets the
  // innermost guard catch first.
  s->Call().catchers.push_back(&caught);
  // Other threads can enter the host while fn runs. Entry points that fn calls take the lock again
  // for themselves.
  e.lock.unlock();  // plugin code runs without the host's lock
  {
    // Allocations made while fn runs count as the plugin's.
    PluginScope plugin;
    fn(arg);
  }
  // The lock is taken again before catchers is touched.
  e.lock.lock();
  s->Call().catchers.pop_back();
  return caught;  // the caller owns the host's reference to it
}

void* MemoryBlockGetPtr(REALmemoryBlock block) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  Object* o = s->Use(block, "memoryBlockGetPtr", {ObjectKind::MemoryBlock});
  return o ? o->cell.blockData : nullptr;
}

int64_t MemoryBlockGetSize(REALmemoryBlock block) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return 0;
  Object* o = s->Use(block, "memoryBlockGetSize", {ObjectKind::MemoryBlock});
  return o ? o->cell.blockSize : 0;
}

// --- arrays ------------------------------------------------------------------

REALarray CreateArray(int32_t type, int64_t upperBound) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  // Only string arrays are made. An upper bound of -1 gives an empty array, and 2 gives three null
  // elements.
  if (type != kArrayTypeString || upperBound < -1) {
    s->Fault("RuntimeArrayCreateSingleDimBoundedArray: unsupported type or bound");
    return nullptr;
  }
  Object* a = s->Create(ObjectKind::Array);
  a->elements.assign(static_cast<size_t>(upperBound + 1), nullptr);
  return As<REALarray>(a);
}

int64_t UBound(REALarray array) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return 0;
  Object* a = s->Use(array, "RuntimeUBound", {ObjectKind::Array});
  // An empty array reports -1.
  return a ? static_cast<int64_t>(a->elements.size()) - 1 : 0;
}

void StringArrayInsert(REALarray array, int64_t index, REALstring value) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return;
  Object* a = s->Use(array, "string array insert", {ObjectKind::Array});
  if (!a) return;
  // index may equal the size, which appends at the end.
  if (index < 0 || index > static_cast<int64_t>(a->elements.size())) {
    s->Fault("string array insert: index out of bounds");
    return;
  }
  Object* v = nullptr;
  if (value && !(v = s->Use(value, "string array insert", {ObjectKind::String}))) return;
  if (v) s->Retain(v);  // the array keeps its own reference
  // Null elements may be stored as well.
  a->elements.insert(a->elements.begin() + index, value);
}

void* StringArrayInsertProc(REALarray array) {
  HostScope scope;
  Entered e;
  State* s = e.s;
  if (!s) return nullptr;
  if (!s->Use(array, "PluginStringArrayInsertProc", {ObjectKind::Array})) return nullptr;
  // The array is only checked here. The returned function takes its array as an argument on each
  // call.
  return reinterpret_cast<void*>(&StringArrayInsert);
}

template <typename Fn>
void* Entry(Fn fn) {
  // The table stores each function as void*. Callers cast it back to the shape in host_abi.h.
  return reinterpret_cast<void*>(fn);
}

}  // namespace

void* EntryPoint(const std::string& name) {
  // Built once, on the first call. The keys are the names the plugin asks the resolver for.
  static const std::map<std::string, void*> table = {
      {"REALGetRBVersion", Entry(&GetRBVersion)},
      {"RegisterPluginVersion", Entry(&RegisterPluginVersion)},
      {"REALinRuntime", Entry(&InRuntime)},
      {"PluginRegisterModule", Entry(&RegisterModule)},
      {"PluginRegisterMethod", Entry(&RegisterMethod)},
      {"REALLockString", Entry(&LockString)},
      {"REALUnlockString", Entry(&UnlockString)},
      {"StringGetCString", Entry(&StringGetCString)},
      {"REALLoadGlobalMethod", Entry(&LoadGlobalMethod)},
      {"REALGetStringEncoding", Entry(&GetStringEncoding)},
      {"PluginGetStringData", Entry(&GetStringData)},
      {"PluginDisposeStringData", Entry(&DisposeStringData)},
      {"REALBuildString", Entry(&BuildString)},
      {"REALBuildStringWithEncoding", Entry(&BuildStringWithEncoding)},
      {"REALSetStringEncoding", Entry(&SetStringEncoding)},
      {"REALConvertString", Entry(&ConvertString)},
      {"PluginNewInstance", Entry(&NewInstance)},
      {"REALSetPropValueString", Entry(&SetPropValueString)},
      {"REALSetPropValueInteger", Entry(&SetPropValueInteger)},
      {"RuntimeRaiseException", Entry(&RaiseException)},
      {"REALLockObject", Entry(&LockObject)},
      {"REALUnlockObject", Entry(&UnlockObject)},
      {"REALLoadObjectMethod", Entry(&LoadObjectMethod)},
      {"newMemoryBlock", Entry(&NewMemoryBlock)},
      {"PluginCallFunctionWithExceptionHandler", Entry(&CallFunctionWithExceptionHandler)},
      {"memoryBlockGetPtr", Entry(&MemoryBlockGetPtr)},
      {"memoryBlockGetSize", Entry(&MemoryBlockGetSize)},
      {"RuntimeArrayCreateSingleDimBoundedArray", Entry(&CreateArray)},
      {"RuntimeUBound", Entry(&UBound)},
      {"PluginStringArrayInsertProc", Entry(&StringArrayInsertProc)},
  };
  auto it = table.find(name);
  // An unknown name gives null. Resolve reports that case as a fault.
  return it == table.end() ? nullptr : it->second;
}


}  // namespace qzthost
