// The interposed malloc family. Everything forwards to glibc's own allocator;
// the only difference is counting, keeping the bytes held and their peak, and
// failing one chosen allocation, while the thread-local flag says plugin code
// is running. All of it is thread-local, so calls on several threads at once
// each keep their own figures and need no lock.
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

#if defined(__GLIBC__) && !defined(QZT_NO_ALLOC_HOOKS)

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

// The blocks that the plugin allocated on this thread since the last reset,
// with the sizes asked for: an open-addressing table kept in memory from
// glibc directly, so that it never re-enters these hooks.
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
  __libc_free(b.keys);
  __libc_free(b.sizes);
  b = {nullptr, nullptr, 0, 0, 0};
}

// Makes room for one more entry; false when glibc has no memory for the table
// (the block is then simply not tracked).
bool Grow(Blocks& b) {
  if ((b.used + 1) * 4 <= b.capacity * 3) return true;
  size_t capacity = b.capacity ? b.capacity : 64;
  while ((b.count + 1) * 2 > capacity) capacity *= 2;
  auto** keys = static_cast<void**>(__libc_calloc(capacity, sizeof(void*)));
  auto* sizes = static_cast<size_t*>(__libc_calloc(capacity, sizeof(size_t)));
  if (!keys || !sizes) {
    __libc_free(keys);
    __libc_free(sizes);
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
inline bool IsPowerOfTwo(size_t a) { return a && !(a & (a - 1)); }
}  // namespace

namespace qzthost {
bool AllocHooksEnabled() { return true; }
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

namespace qzthost {
bool AllocHooksEnabled() { return false; }
void ResetAllocCount() { tAllocs = 0; }
}  // namespace qzthost

#endif
