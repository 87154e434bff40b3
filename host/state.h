// The host's insides: the registry of every value it handed out, the faults
// it caught, the lookup log and the registration as seen. Shared by the Host
// class, the entry points and the call machinery; not for tests.
//
// Threads: calls may run on several threads at once. Everything here is
// guarded by State::mutex (every entry point and every Host accessor holds it
// while it runs; plugin code runs without it). What belongs to one call (its
// faults, its raised exception, its guarded calls, the values it released
// and its string-data records) lives in that call's CallContext, which the
// thread running the call finds through a thread-local pointer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "host/library_loader.h"

namespace qzthost {

enum class ObjectKind { String, Object, MemoryBlock, Array };

// What a handle points at. Older plugins read a memory block's size and data
// pointer straight from the object at byte offsets 48 and 56, so every host
// value starts with this fixed layout.
struct Cell {
  uint8_t header[48];
  int64_t blockSize;
  uint8_t* blockData;
};
static_assert(offsetof(Cell, blockSize) == kMemoryBlockSizeOffset);
static_assert(offsetof(Cell, blockData) == kMemoryBlockDataOffset);

struct Object {
  Cell cell{};
  ObjectKind kind = ObjectKind::String;
  int64_t refs = 1;
  bool dead = false;
  uint64_t serial = 0;
  uint64_t owner = 0;  // the call that made it (CallContext::id; 0: none)
  // Strings: bytes with a NUL after them, in a block of exactly length + 1.
  char* bytes = nullptr;
  size_t length = 0;
  uint32_t encoding = 0;
  bool handedOut = false;  // the plugin has seen a pointer to the bytes
  uint64_t checksum = 0;   // of the bytes and the NUL, taken when handed out
  // Objects (exceptions, memory blocks): class and properties.
  std::string className;
  REALstring message = nullptr;  // "Message", holding its own reference
  int64_t errorNumber = 0;       // "ErrorNumber"
  size_t capacity = 0;           // bytes allocated at cell.blockData
  // A block handed back shorter than asked (Options::shortMemoryBlocks):
  // the bytes asked for are allocated, those past the size field hold
  // kShortBlockFill, and a write there is a fault.
  size_t asked = 0;
  // Arrays of strings, each element holding its own reference.
  std::vector<REALstring> elements;

  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() {
    std::free(bytes);
    std::free(cell.blockData);
  }
  const void* handle() const { return &cell; }
  // A block's bytes by its size field, never beyond its buffer.
  std::string_view blockBytes() const {
    const size_t n = cell.blockSize > 0 ? std::min(static_cast<size_t>(cell.blockSize), capacity) : 0;
    return {reinterpret_cast<const char*>(cell.blockData), n};
  }
};

uint64_t Checksum(const void* data, size_t n);

constexpr uint8_t kShortBlockFill = 0xA5;

// What belongs to one call: the faults caught while it runs, the exception it
// raised and not yet taken, the guarded calls running inside it, and the
// values released during it (kept until it ends to recognise stale handles).
// Id 0 is the host's stretch of direct calls (tests, REALPluginMain).
struct CallContext {
  uint64_t id = 0;
  std::vector<std::string> faults;
  REALobject pending = nullptr;
  std::vector<REALobject*> catchers;
  std::vector<const void*> quarantine;
};

class State {
 public:
  explicit State(Options options);
  ~State();

  Options options;
  Registration registration;
  std::vector<std::string> lookups;
  std::map<std::string, int> missingLeft;

  // Held by every entry point and accessor while it runs; recursive, since
  // one entry point may use another's helpers.
  std::recursive_mutex mutex;
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex); }

  // The stretch of direct calls, and the number of the next batch call.
  CallContext direct;
  uint64_t nextCall = 1;
  // The call running on this thread, or the direct stretch.
  CallContext& Call();

  // Live and quarantined values by handle.
  std::unordered_map<const void*, std::unique_ptr<Object>> objects;
  uint64_t nextSerial = 1;

  // Buffers handed out through "PluginGetStringData", by the id the host
  // writes into the record's private bytes.
  struct Record {
    char* buffer = nullptr;
    size_t length = 0;
    uint64_t checksum = 0;
    bool disposed = false;
    uint64_t owner = 0;  // the call it was handed out in
  };
  std::unordered_map<uint64_t, Record> records;
  uint64_t nextRecord = 1;

  std::unique_ptr<PrivateLibrary> library;  // none for an in-process plugin

  void Fault(std::string text);  // into the current call's faults

  // The value behind a handle, live or released; null when foreign.
  Object* Find(const void* handle) const;
  // The live value of one of the kinds, or null after recording why as a
  // fault of the named entry point.
  Object* Use(const void* handle, const char* entry, std::initializer_list<ObjectKind> kinds);

  Object* Create(ObjectKind kind);
  REALstring MakeString(const void* bytes, size_t n, uint32_t encoding);
  Object* MakeObject(const std::string& className);
  Object* MakeBlock(std::string_view bytes);  // a MemoryBlock holding these bytes
  void Retain(Object* o) { ++o->refs; }
  // Drops one reference; at zero the value dies, gives back what it holds and
  // waits in quarantine until the call ends.
  void Drop(Object* o);
  // Drops a handle held inside the host (a property, an element); null is fine.
  void DropHandle(const void* handle, const char* entry);

  void HandOut(Object* s);  // the plugin is about to see s's bytes
  void VerifyBytes(Object* s);
  void VerifyBlockTail(Object* block);  // a short block's bytes past its size untouched

  // Raising: a catcher of the current call, if any, takes it; else it
  // becomes the call's pending one.
  void Raise(Object* exception);

  size_t LiveSince(uint64_t serial) const;
  size_t LiveOf(uint64_t call) const;  // live values that call made
  // Ends a call (or a stretch of direct calls): verifies the string bytes and
  // records it handed out (the direct stretch: every string), then frees the
  // values released during it.
  void EndCall(CallContext& call);
};

// Makes a new call current on this thread for its lifetime (a fresh
// CallContext); the caller holds the state's lock while constructing it.
class ActiveCall {
 public:
  explicit ActiveCall(State& state);
  ~ActiveCall();
  ActiveCall(const ActiveCall&) = delete;
  ActiveCall& operator=(const ActiveCall&) = delete;
  CallContext context;

 private:
  CallContext* previous_;
  State* previousState_;
};

// The current host's insides, or null when no host is current.
State* CurrentState();

// The entry point of that name, or null when the host has none.
void* EntryPoint(const std::string& name);

template <typename Handle>
Handle As(const Object* o) {
  return reinterpret_cast<Handle>(const_cast<Cell*>(&o->cell));
}

}  // namespace qzthost
