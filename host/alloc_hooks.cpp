// The interposed malloc family. Everything forwards to glibc's own allocator;
// the only difference is counting, and failing one chosen allocation, while
// the thread-local flag says plugin code is running.
#include "host/alloc_hooks.h"

#include <cerrno>
#include <cstddef>

namespace {
// Plain constant-initialised thread-local and globals: readable from inside
// malloc before any constructor has run.
thread_local bool tPluginRunning = false;
int64_t gAllocs = 0;
int64_t gFailAt = 0;
}  // namespace

namespace qzthost {

PluginScope::PluginScope() : previous_(tPluginRunning) { tPluginRunning = true; }
PluginScope::~PluginScope() { tPluginRunning = previous_; }
HostScope::HostScope() : previous_(tPluginRunning) { tPluginRunning = false; }
HostScope::~HostScope() { tPluginRunning = previous_; }

int64_t AllocCount() { return gAllocs; }
void ResetAllocCount() { gAllocs = 0; }
void SetFailAlloc(int64_t k) { gFailAt = k; }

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
// Counts a plugin allocation and says whether this one is to fail.
inline bool PluginAllocationFails() {
  if (!tPluginRunning) return false;
  ++gAllocs;
  if (gAllocs != gFailAt) return false;
  errno = ENOMEM;
  return true;
}
inline bool IsPowerOfTwo(size_t a) { return a && !(a & (a - 1)); }
}  // namespace

namespace qzthost {
bool AllocHooksEnabled() { return true; }
}  // namespace qzthost

extern "C" {
void* malloc(size_t n) { return PluginAllocationFails() ? nullptr : __libc_malloc(n); }
void* calloc(size_t count, size_t size) { return PluginAllocationFails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* p, size_t n) {
  if (n == 0 && p) return __libc_realloc(p, n);  // a free, not an allocation
  return PluginAllocationFails() ? nullptr : __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t n) {
  return PluginAllocationFails() ? nullptr : __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  return PluginAllocationFails() ? nullptr : __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  if (!IsPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  if (PluginAllocationFails()) return ENOMEM;
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

#else

namespace qzthost {
bool AllocHooksEnabled() { return false; }
}  // namespace qzthost

#endif
