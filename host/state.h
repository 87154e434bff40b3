// The host's insides: the registry of every value it handed out, the faults
// it caught, the lookup log and the registration as seen. Shared by the Host
// class, the entry points and the call machinery; not for tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"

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

class State {
 public:
  explicit State(Options options);
  ~State();

  Options options;
  Registration registration;
  std::vector<std::string> faults;
  std::vector<std::string> lookups;
  std::map<std::string, int> missingLeft;

  // Live and quarantined values by handle.
  std::unordered_map<const void*, std::unique_ptr<Object>> objects;
  std::vector<const void*> quarantine;
  uint64_t nextSerial = 1;

  // The exception raised and not yet taken (one host reference), and the ones
  // caught by "PluginCallFunctionWithExceptionHandler" while it runs.
  REALobject pending = nullptr;
  std::vector<REALobject*> catchers;

  // Buffers handed out through "PluginGetStringData", by the id the host
  // writes into the record's private bytes.
  struct Record {
    char* buffer = nullptr;
    size_t length = 0;
    uint64_t checksum = 0;
    bool disposed = false;
  };
  std::unordered_map<uint64_t, Record> records;
  uint64_t nextRecord = 1;

  void* library = nullptr;

  void Fault(std::string text);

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

  // Raising: a catcher, if any, takes it; else it becomes the pending one.
  void Raise(Object* exception);

  size_t LiveSince(uint64_t serial) const;
  void EndCall();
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
