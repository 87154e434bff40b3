// The allocation hooks. Everything forwards to the C runtime's own allocator;
// the only difference is counting, keeping the bytes held and their peak, and
// failing one chosen allocation, while the thread-local flag says plugin code
// is running. All of it is thread-local, so calls on several threads at once
// each keep their own figures and need no lock. The hooks are reached by
// interposing glibc's malloc family (Linux) or through the plugin library's
// redirected imports (Windows); the counting between is the same.
#include "host/alloc_hooks.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {
// Plain constant-initialised thread-locals: readable from inside malloc
// before any constructor has run.
thread_local bool tPluginRunning = false;
thread_local int64_t tAllocs = 0;
thread_local int64_t tFailAt = 0;
thread_local int64_t tLiveBytes = 0;
thread_local int64_t tPeakBytes = 0;
}  // namespace

namespace qzthost {

PluginScope::PluginScope() : previous_(tPluginRunning) { tPluginRunning = true; }
PluginScope::~PluginScope() { tPluginRunning = previous_; }
HostScope::HostScope() : previous_(tPluginRunning) { tPluginRunning = false; }
HostScope::~HostScope() { tPluginRunning = previous_; }

int64_t AllocCount() { return tAllocs; }
int64_t AllocPeak() { return tPeakBytes; }
int64_t AllocLiveBytes() { return tLiveBytes; }
void SetFailAlloc(int64_t k) { tFailAt = k; }

}  // namespace qzthost

#if !defined(QZT_NO_ALLOC_HOOKS) && (defined(__GLIBC__) || defined(_WIN32))

#if defined(__GLIBC__)

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
constexpr bool kHooksSeeThisProgram = true;
void* TableCalloc(size_t count, size_t size) { return __libc_calloc(count, size); }
void TableFree(void* p) { __libc_free(p); }
}  // namespace

#else

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "host/import_table.h"

namespace {
constexpr bool kHooksSeeThisProgram = false;
// This program's own allocations never pass through the hooks.
void* TableCalloc(size_t count, size_t size) { return std::calloc(count, size); }
void TableFree(void* p) { std::free(p); }
}  // namespace

#endif

namespace {

// The blocks that the plugin allocated on this thread since the last reset,
// with the sizes asked for: an open-addressing table kept in memory that
// never passes through these hooks (TableCalloc, TableFree).
struct Blocks {
  void** keys;
  size_t* sizes;
  size_t capacity;  // a power of two, or 0
  size_t used;      // live entries and tombstones
  size_t count;     // live entries
};
thread_local Blocks tBlocks = {nullptr, nullptr, 0, 0, 0};
void* const kTombstone = reinterpret_cast<void*>(1);

inline size_t Slot(const void* p, size_t capacity) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull) & (capacity - 1);
}

void FreeTable(Blocks& b) {
  TableFree(b.keys);
  TableFree(b.sizes);
  b = {nullptr, nullptr, 0, 0, 0};
}

// Makes room for one more entry; false when there is no memory for the table
// (the block is then simply not tracked).
bool Grow(Blocks& b) {
  if ((b.used + 1) * 4 <= b.capacity * 3) return true;
  size_t capacity = b.capacity ? b.capacity : 64;
  while ((b.count + 1) * 2 > capacity) capacity *= 2;
  auto** keys = static_cast<void**>(TableCalloc(capacity, sizeof(void*)));
  auto* sizes = static_cast<size_t*>(TableCalloc(capacity, sizeof(size_t)));
  if (!keys || !sizes) {
    TableFree(keys);
    TableFree(sizes);
    return false;
  }
  for (size_t i = 0; i < b.capacity; ++i) {
    void* k = b.keys[i];
    if (!k || k == kTombstone) continue;
    size_t j = Slot(k, capacity);
    while (keys[j]) j = (j + 1) & (capacity - 1);
    keys[j] = k;
    sizes[j] = b.sizes[i];
  }
  const size_t count = b.count;
  FreeTable(b);
  b = {keys, sizes, capacity, count, count};
  return true;
}

void Track(void* p, size_t n) {
  Blocks& b = tBlocks;
  if (!Grow(b)) return;
  size_t j = Slot(p, b.capacity);
  while (b.keys[j] && b.keys[j] != kTombstone) j = (j + 1) & (b.capacity - 1);
  if (!b.keys[j]) ++b.used;
  b.keys[j] = p;
  b.sizes[j] = n;
  ++b.count;
  tLiveBytes += static_cast<int64_t>(n);
  if (tLiveBytes > tPeakBytes) tPeakBytes = tLiveBytes;
}

// Forgets a tracked block (a free, or the old block of a realloc).
void Untrack(void* p) {
  Blocks& b = tBlocks;
  if (!p || b.count == 0) return;
  for (size_t j = Slot(p, b.capacity);; j = (j + 1) & (b.capacity - 1)) {
    if (!b.keys[j]) return;
    if (b.keys[j] != p) continue;
    b.keys[j] = kTombstone;
    --b.count;
    tLiveBytes -= static_cast<int64_t>(b.sizes[j]);
    return;
  }
}

// Counts a plugin allocation and says whether this one is to fail.
inline bool PluginAllocationFails() {
  if (!tPluginRunning) return false;
  ++tAllocs;
  if (tAllocs != tFailAt) return false;
  errno = ENOMEM;
  return true;
}
inline void* Tracked(void* p, size_t n) {
  if (p && tPluginRunning) Track(p, n);
  return p;
}
}  // namespace

namespace qzthost {
bool AllocHooksEnabled() { return true; }
bool AllocHooksSeeThisProgram() { return kHooksSeeThisProgram; }
void ResetAllocCount() {
  tAllocs = 0;
  tLiveBytes = 0;
  tPeakBytes = 0;
  Blocks& b = tBlocks;
  if (b.capacity > 4096) {
    FreeTable(b);
  } else if (b.used) {
    std::memset(b.keys, 0, b.capacity * sizeof(void*));
    b.used = b.count = 0;
  }
}
}  // namespace qzthost

#if defined(__GLIBC__)

namespace qzthost {
void HookLibraryAllocations(void*) {}
}  // namespace qzthost

namespace {
bool IsPowerOfTwo(size_t a) { return a && !(a & (a - 1)); }
}  // namespace

extern "C" {
void* malloc(size_t n) { return PluginAllocationFails() ? nullptr : Tracked(__libc_malloc(n), n); }
void* calloc(size_t count, size_t size) {
  return PluginAllocationFails() ? nullptr : Tracked(__libc_calloc(count, size), count * size);
}
void* realloc(void* p, size_t n) {
  if (n == 0 && p) {  // a free, not an allocation
    Untrack(p);
    return __libc_realloc(p, n);
  }
  if (PluginAllocationFails()) return nullptr;
  void* q = __libc_realloc(p, n);
  if (q) {
    Untrack(p);
    Tracked(q, n);
  }
  return q;
}
void free(void* p) {
  Untrack(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  return PluginAllocationFails() ? nullptr : Tracked(__libc_memalign(alignment, n), n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  return PluginAllocationFails() ? nullptr : Tracked(__libc_memalign(alignment, n), n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  if (!IsPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  if (PluginAllocationFails()) return ENOMEM;
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = Tracked(p, n);
  return 0;
}
}

#else

namespace {
// The C runtime's functions as the plugin library imports them, taken from
// its import table before it is redirected: every library of the process
// imports the same runtime, so one set serves every loaded copy.
std::atomic<void*> gMalloc, gCalloc, gRealloc, gFree, gStrdup;
template <typename Fn>
Fn Real(const std::atomic<void*>& original) {
  return reinterpret_cast<Fn>(original.load(std::memory_order_relaxed));
}
using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using Free = void (*)(void*);
using Strdup = char* (*)(const char*);

void* HookMalloc(size_t n) { return PluginAllocationFails() ? nullptr : Tracked(Real<Malloc>(gMalloc)(n), n); }
void* HookCalloc(size_t count, size_t size) {
  return PluginAllocationFails() ? nullptr : Tracked(Real<Calloc>(gCalloc)(count, size), count * size);
}
void* HookRealloc(void* p, size_t n) {
  if (n == 0 && p) {  // a free, not an allocation
    Untrack(p);
    return Real<Realloc>(gRealloc)(p, n);
  }
  if (PluginAllocationFails()) return nullptr;
  void* q = Real<Realloc>(gRealloc)(p, n);
  if (q) {
    Untrack(p);
    Tracked(q, n);
  }
  return q;
}
void HookFree(void* p) {
  Untrack(p);
  Real<Free>(gFree)(p);
}
char* HookStrdup(const char* s) {
  if (PluginAllocationFails()) return nullptr;
  return static_cast<char*>(Tracked(Real<Strdup>(gStrdup)(s), std::strlen(s) + 1));
}

// Each import redirected: its name, the hook, and where the original goes.
struct Redirect {
  const char* name;
  void* hook;
  std::atomic<void*>* original;
};
const Redirect kRedirects[] = {
    {"malloc", reinterpret_cast<void*>(&HookMalloc), &gMalloc},
    {"calloc", reinterpret_cast<void*>(&HookCalloc), &gCalloc},
    {"realloc", reinterpret_cast<void*>(&HookRealloc), &gRealloc},
    {"free", reinterpret_cast<void*>(&HookFree), &gFree},
    {"_strdup", reinterpret_cast<void*>(&HookStrdup), &gStrdup},
};

// The C runtime's other functions that hand out heap memory: a library
// importing one would allocate past the count, so it is refused instead.
// (The library imports malloc, calloc, realloc, free and _strdup today; the
// aligned family would come with over-aligned operator new.)
const char* const kUncounted[] = {
    "_aligned_malloc", "_aligned_realloc", "_aligned_recalloc", "_aligned_offset_malloc", "_aligned_offset_realloc",
    "_aligned_offset_recalloc", "_recalloc", "_expand", "_wcsdup", "_mbsdup", "_fullpath", "_wfullpath", "_getcwd",
    "_wgetcwd", "_getdcwd", "_wgetdcwd", "_tempnam", "_wtempnam", "strdup"};

bool IsCRuntime(std::string dll) {
  for (char& c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return dll == "msvcrt.dll" || dll == "ucrtbase.dll" || dll.rfind("api-ms-win-crt-", 0) == 0;
}
}  // namespace

namespace qzthost {
void HookLibraryAllocations(void* module) {
  static std::mutex mutex;  // Hosts made on several threads at once redirect one at a time
  std::lock_guard<std::mutex> lock(mutex);
  ForEachImport(module, [](const char* library, const char* function, void** slot) {
    if (!IsCRuntime(library)) return;
    for (const char* uncounted : kUncounted)
      if (std::strcmp(function, uncounted) == 0)
        throw std::runtime_error(std::string("the plugin library imports ") + function + " from " + library +
                                 ", whose allocations this host cannot count");
    for (const Redirect& r : kRedirects) {
      if (std::strcmp(function, r.name) != 0) continue;
      void* expected = nullptr;
      if (!r.original->compare_exchange_strong(expected, *slot) && expected != *slot)
        throw std::runtime_error(std::string("the plugin library imports ") + function + " from " + library +
                                 ", another C runtime than the one its earlier copies imported");
      WriteImportSlot(slot, r.hook);
    }
  });
}
}  // namespace qzthost

#endif

#else

namespace qzthost {
bool AllocHooksEnabled() { return false; }
bool AllocHooksSeeThisProgram() { return false; }
void HookLibraryAllocations(void*) {}
void ResetAllocCount() { tAllocs = 0; }
}  // namespace qzthost

#endif
