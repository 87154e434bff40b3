// The Host: loading the plugin, the resolver, the registry of host values
// with its quarantine, and the accessors that tests use.
#include "host/host.h"

#include <cstring>
#include <stdexcept>

#include "host/state.h"
#include "host/text_encodings.h"

namespace qzthost {

namespace {
// Hosts in order of construction; the newest is current. An older one (the
// harness's default host, say) is current again once the newer ones are gone.
std::vector<Host*>& Hosts() {
  // A function-local static, so the list exists before any Host is built.
  static std::vector<Host*> hosts;
  return hosts;
}
}  // namespace

// Compared before and after to notice writes into host-owned bytes. Zero bytes yield the starting
// constant.
uint64_t Checksum(const void* data, size_t n) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

namespace {
// The innermost ActiveCall on this thread and the State it belongs to.
thread_local CallContext* tCall = nullptr;
thread_local State* tCallState = nullptr;
}  // namespace

// Saves the thread's previous call and installs this one, and the destructor restores it. Nested
// ActiveCalls must therefore end in reverse order.
ActiveCall::ActiveCall(State& state) : previous_(tCall), previousState_(tCallState) {
  context.id = state.nextCall++;
  tCall = &context;
  tCallState = &state;
}

ActiveCall::~ActiveCall() {
  tCall = previous_;
  tCallState = previousState_;
}

// A thread's active call is used only when it belongs to this State. Otherwise the shared direct
// context is used.
CallContext& State::Call() { return tCall && tCallState == this ? *tCall : direct; }

State* CurrentState() {
  Host* host = Host::Current();
  return host ? &host->state() : nullptr;
}

// missingLeft is a copy, so its countdowns can be used up while options keeps the original counts.
// This relies on options being initialised first.
State::State(Options o) : options(std::move(o)), missingLeft(options.missingFirst) {}

State::~State() {
  // Frees the buffers of string-data records still held.
  for (auto& [id, record] : records) std::free(record.buffer);
}

void State::Fault(std::string text) { Call().faults.push_back(std::move(text)); }

Object* State::Find(const void* handle) const {
  auto it = objects.find(handle);
  return it == objects.end() ? nullptr : it->second.get();
}

// Checks run in order: null, not in the registry, dead, wrong kind. Each failure faults with the
// entry name and returns null. A dead object stays registered until its quarantine is cleared, so
// a stale handle reads as dead rather than foreign.
Object* State::Use(const void* handle, const char* entry, std::initializer_list<ObjectKind> kinds) {
  const std::string where = entry;
  if (!handle) {
    Fault(where + ": null handle");
    return nullptr;
  }
  Object* o = Find(handle);
  if (!o) {
    Fault(where + ": foreign handle");
    return nullptr;
  }
  if (o->dead) {
    Fault(where + ": dead handle");
    return nullptr;
  }
  for (ObjectKind k : kinds)
    if (o->kind == k) return o;
  // Indexed in ObjectKind order: String, Object, MemoryBlock, Array.
  static const char* const names[] = {"a string", "an object", "a memory block", "an array"};
  Fault(where + ": handle is " + names[static_cast<int>(o->kind)]);
  return nullptr;
}

Object* State::Create(ObjectKind kind) {
  auto o = std::make_unique<Object>();
  o->kind = kind;
  // Serials rise with each creation, so LiveSince(serial) counts the objects made since that
  // point.
  o->serial = nextSerial++;
  o->owner = Call().id;
  Object* raw = o.get();
  objects.emplace(raw->handle(), std::move(o));
  return raw;
}

REALstring State::MakeString(const void* bytes, size_t n, uint32_t encoding) {
  Object* s = Create(ObjectKind::String);
  // Written whole: the bytes, then the terminator. Zeroing first would time
  // a fill that no host does.
  s->bytes = static_cast<char*>(std::malloc(n + 1));
  if (n) std::memcpy(s->bytes, bytes, n);
  s->bytes[n] = '\0';
  s->length = n;
  s->encoding = encoding;
  return As<REALstring>(s);
}

Object* State::MakeObject(const std::string& className) {
  // A new block gets one zeroed byte, so its data pointer is non-null even at size 0.
  Object* o = Create(className == "MemoryBlock" ? ObjectKind::MemoryBlock : ObjectKind::Object);
  o->className = className;
  if (o->kind == ObjectKind::MemoryBlock) o->cell.blockData = static_cast<uint8_t*>(std::calloc(1, 1));
  return o;
}

Object* State::MakeBlock(std::string_view bytes) {
  Object* o = MakeObject("MemoryBlock");
  std::free(o->cell.blockData);
  o->cell.blockData = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
  if (!bytes.empty()) std::memcpy(o->cell.blockData, bytes.data(), bytes.size());
  // A zero byte follows the data, past blockSize.
  o->cell.blockData[bytes.size()] = 0;
  o->capacity = bytes.size();
  o->cell.blockSize = static_cast<int64_t>(bytes.size());
  return o;
}

void State::Drop(Object* o) {
  // An object dies only when its last reference goes.
  if (--o->refs > 0) return;
  o->dead = true;
  // String bytes are checked before release. Message and array elements are then dropped, which
  // may kill them in turn. Lean mode erases the object at once; otherwise its handle is
  // quarantined, so later use reports "dead handle" until EndCall.
  if (o->kind == ObjectKind::String) VerifyBytes(o);
  if (o->message) DropHandle(std::exchange(o->message, nullptr), "Message property");
  for (REALstring e : std::exchange(o->elements, {}))
    if (e) DropHandle(e, "array element");
  if (o->kind == ObjectKind::MemoryBlock) VerifyBlockTail(o);
  if (options.lean) objects.erase(o->handle());
  else Call().quarantine.push_back(o->handle());
}

// A block handed back short is a failure to the plugin: it may not write
// into it at all, and above all not past its end.
void State::VerifyBlockTail(Object* o) {
  // Only blocks handed back short, where asked is greater than capacity, are checked.
  if (o->asked <= o->capacity) return;
  uint8_t* data = o->cell.blockData;
  for (size_t i = 0; i < o->capacity; ++i)
    if (data[i] != 0) {
      Fault("write into a memory block handed back short");
      std::memset(data, 0, o->capacity);  // report each write once
      break;
    }
  // The tail must still hold the fill that Resize wrote.
  for (size_t i = o->capacity; i < o->asked; ++i)
    if (data[i] != kShortBlockFill) {
      Fault("write past the end of a memory block handed back short");
      std::memset(data + o->capacity, kShortBlockFill, o->asked - o->capacity);
      break;
    }
}

void State::DropHandle(const void* handle, const char* entry) {
  // Null is ignored, so empty slots and unset properties can be passed.
  if (!handle) return;
  if (Object* o = Use(handle, entry, {ObjectKind::String, ObjectKind::Object, ObjectKind::MemoryBlock, ObjectKind::Array}))
    Drop(o);
}

void State::HandOut(Object* s) {
  if (s->handedOut || options.lean) return;
  s->handedOut = true;
  // Covering length+1 includes the terminator, so overwriting the '\0' is caught too.
  s->checksum = Checksum(s->bytes, s->length + 1);
}

void State::VerifyBytes(Object* s) {
  if (!s->handedOut) return;
  const uint64_t now = Checksum(s->bytes, s->length + 1);
  if (now != s->checksum) {
    Fault("write into host-owned string bytes");
    s->checksum = now;  // report each write once
  }
}

void State::Raise(Object* exception) {
  Retain(exception);  // the host's own reference
  // A guarded call catches it; otherwise it is pending until the host takes
  // it. Of two raised in one stretch, the newer one counts.
  CallContext& call = Call();
  // The innermost catcher takes the exception if there is one; otherwise it goes to pending.
  REALobject* slot = call.catchers.empty() ? &call.pending : call.catchers.back();
  if (*slot) DropHandle(std::exchange(*slot, nullptr), "RuntimeRaiseException");
  *slot = As<REALobject>(exception);
}

size_t State::LiveSince(uint64_t serial) const {
  size_t n = 0;
  for (const auto& [handle, o] : objects)
    if (!o->dead && o->serial >= serial) ++n;
  return n;
}

// Counts live objects made during the call with this id.
size_t State::LiveOf(uint64_t call) const {
  size_t n = 0;
  for (const auto& [handle, o] : objects)
    if (!o->dead && o->owner == call) ++n;
  return n;
}

void State::EndCall(CallContext& call) {
  // Id 0 means every object and record, whatever its owner.
  const bool all = call.id == 0;
  for (auto& [handle, o] : objects) {
    if (o->dead || !(all || o->owner == call.id)) continue;
    if (o->kind == ObjectKind::String) VerifyBytes(o.get());
    if (o->kind == ObjectKind::MemoryBlock) VerifyBlockTail(o.get());
  }
  for (auto it = records.begin(); it != records.end();) {
    State::Record& record = it->second;
    if (!all && record.owner != call.id) {
      ++it;
      continue;
    }
    // Every record of the call is freed and erased. An undisposed record faults, and a disposed
    // one is checked for writes.
    if (!record.disposed) Fault("string-data record never given back");
    else if (Checksum(record.buffer, record.length) != record.checksum) Fault("write into host-owned string data");
    std::free(record.buffer);
    it = records.erase(it);
  }
  // Quarantined handles are erased only now, so they stay recognisable as dead until the call
  // ends.
  for (const void* handle : call.quarantine) objects.erase(handle);
  call.quarantine.clear();
}

// --- Host --------------------------------------------------------------------

Host::Host(Options options) : state_(std::make_unique<State>(std::move(options))) {
  // The host is listed before the plugin loads, so Resolve calls from REALPluginMain find it as
  // current.
  Hosts().push_back(this);
  // With no plugin path, nothing is loaded and the host can be driven directly.
  if (state_->options.pluginPath.empty()) return;
  try {
    state_->library = std::make_unique<PrivateLibrary>(state_->options.pluginPath);
    HookLibraryAllocations(state_->library->handle());
    auto main = reinterpret_cast<PluginMainFn>(state_->library->Symbol("REALPluginMain"));
    if (!main) throw std::runtime_error("the plugin library has no REALPluginMain");
    Start(main);
  } catch (...) {
    state_->library.reset();
    Hosts().pop_back();
    throw;
  }
}

Host::~Host() {
  // pending is cleared without a Drop, then every object is freed before the library unloads.
  state_->direct.pending = nullptr;
  state_->objects.clear();
  state_->library.reset();
  // The host is removed wherever it sits, so hosts destroyed out of order still leave the newest
  // remaining one current.
  std::erase(Hosts(), this);
}

Host* Host::Current() { return Hosts().empty() ? nullptr : Hosts().back(); }

// Every name asked for is logged. Unknown names fault. Version gating, hidden names and the
// missing-at-first countdown return null with no fault.
void* Host::Resolve(const char* name) {
  HostScope scope;
  State* s = CurrentState();
  if (!s) return nullptr;
  auto lock = s->Lock();
  if (!name) {
    s->Fault("resolver called with a null name");
    return nullptr;
  }
  s->lookups.emplace_back(name);
  void* fn = EntryPoint(name);
  if (!fn) {
    s->Fault(std::string("lookup of unknown entry point '") + name + "'");
    return nullptr;
  }
  if (std::strcmp(name, "REALGetRBVersion") == 0 && !s->options.hostVersion) return nullptr;
  if (s->options.hidden.count(name)) return nullptr;
  if (auto it = s->missingLeft.find(name); it != s->missingLeft.end() && it->second > 0) {
    --it->second;
    return nullptr;
  }
  return fn;
}

void Host::Start(PluginMainFn pluginMain) {
  PluginScope scope;
  // The plugin's main runs in plugin scope and is handed this resolver.
  pluginMain(&Host::Resolve);
}

const Options& Host::options() const { return state_->options; }
const Registration& Host::registration() const { return state_->registration; }
State& Host::state() { return *state_; }

REALstring Host::NewString(std::string_view bytes, uint32_t encoding) {
  HostScope scope;
  auto lock = state_->Lock();
  return state_->MakeString(bytes.data(), bytes.size(), encoding);
}

std::string Host::StringBytes(REALstring s) const {
  HostScope scope;
  auto lock = state_->Lock();
  Object* o = state_->Find(s);
  // Unknown, dead or non-string handles give an empty string.
  if (!o || o->dead || o->kind != ObjectKind::String) return {};
  return std::string(o->bytes, o->length);
}

uint32_t Host::StringEncoding(REALstring s) const {
  auto lock = state_->Lock();
  Object* o = state_->Find(s);
  return o && !o->dead && o->kind == ObjectKind::String ? o->encoding : 0;
}

std::optional<std::string> Host::StringAsUTF8(REALstring s) const {
  HostScope scope;
  auto lock = state_->Lock();
  Object* o = state_->Find(s);
  if (!o || o->dead || o->kind != ObjectKind::String) return std::nullopt;
  return ConvertText({o->bytes, o->length}, o->encoding, enc::kUTF8);
}

REALmemoryBlock Host::NewMemoryBlock(std::string_view bytes, std::optional<int64_t> sizeField) {
  HostScope scope;
  auto lock = state_->Lock();
  Object* o = state_->MakeBlock(bytes);
  // sizeField replaces blockSize without touching the bytes, so a block can report a size that
  // differs from its data.
  if (sizeField) o->cell.blockSize = *sizeField;
  return As<REALmemoryBlock>(o);
}

std::string Host::MemoryBlockBytes(REALmemoryBlock block) const {
  HostScope scope;
  auto lock = state_->Lock();
  Object* o = state_->Find(block);
  if (!o || o->dead || o->kind != ObjectKind::MemoryBlock) return {};
  return std::string(o->blockBytes());
}

REALarray Host::NewStringArray() {
  HostScope scope;
  auto lock = state_->Lock();
  return As<REALarray>(state_->Create(ObjectKind::Array));
}

std::vector<REALstring> Host::ArrayElements(REALarray array) const {
  HostScope scope;
  auto lock = state_->Lock();
  Object* o = state_->Find(array);
  if (!o || o->dead || o->kind != ObjectKind::Array) return {};
  return o->elements;
}

int64_t Host::RefCount(const void* handle) const {
  auto lock = state_->Lock();
  Object* o = state_->Find(handle);
  if (!o) return -1;
  // Gives -1 for an unknown handle and 0 for one that is dead but not yet erased.
  return o->dead ? 0 : o->refs;
}

void Host::Release(const void* handle) {
  HostScope scope;
  auto lock = state_->Lock();
  state_->DropHandle(handle, "Release");
}

size_t Host::LiveObjects() const {
  auto lock = state_->Lock();
  return state_->LiveSince(0);
}

std::optional<ExceptionInfo> Host::TakeException() {
  HostScope scope;
  auto lock = state_->Lock();
  REALobject& pending = state_->Call().pending;
  if (!pending) return std::nullopt;
  // The pending slot is emptied here. The host's reference from Raise is dropped only after the
  // details are read.
  Object* o = state_->Find(std::exchange(pending, nullptr));
  ExceptionInfo info;
  info.className = o->className;
  if (o->message) {
    // Messages are UTF-8; anything else is shown byte by byte, non-ASCII as '?'.
    auto text = StringAsUTF8(o->message);
    if (!text) {
      text = StringBytes(o->message);
      for (char& c : *text)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    info.message = *text;
  }
  info.errorNumber = o->errorNumber;
  state_->Drop(o);
  return info;
}

bool Host::ExceptionPending() const {
  auto lock = state_->Lock();
  return state_->Call().pending != nullptr;
}

// faults() reads only the direct context, while TakeFaults empties the current call's list.
const std::vector<std::string>& Host::faults() const { return state_->direct.faults; }
std::vector<std::string> Host::TakeFaults() {
  HostScope scope;
  auto lock = state_->Lock();
  return std::exchange(state_->Call().faults, {});
}
const std::vector<std::string>& Host::lookupLog() const { return state_->lookups; }
void Host::ClearLookupLog() {
  auto lock = state_->Lock();
  state_->lookups.clear();
}

void Host::EndCall() {
  HostScope scope;
  auto lock = state_->Lock();
  // Runs the end-of-call checks and cleanup for the current call's context.
  state_->EndCall(state_->Call());
}

}  // namespace qzthost
