// Allocation counting, peak bytes and injected failure for the plugin's own
// allocations. On Linux the process's malloc family is interposed; on
// Windows the loaded plugin library's imports of the C runtime's allocation
// functions are redirected. Only calls made while plugin code runs on this
// thread are counted, and only those can be made to fail. Every figure is
// per thread: calls running at once on several threads each see their own
// count, peak and failure point.
#pragma once

#include <cstdint>

namespace qzthost {

// Whether the hooks are compiled in (off in the sanitizer builds, ASan and
// TSan, where the sanitizer runtime owns malloc).
bool AllocHooksEnabled();
// Whether they also see code linked into this program rather than loaded
// from a plugin library: on Linux, where malloc itself is interposed, but not
// on Windows, where only a loaded library's imports are redirected.
bool AllocHooksSeeThisProgram();

// Makes a plugin library's allocations go through the hooks, before it runs
// any of its code after loading. On Windows this redirects the library's
// imports of the C runtime's allocation functions (its import address table)
// here, and throws std::runtime_error when it imports one that this host
// cannot count; elsewhere the interposed malloc already covers it.
void HookLibraryAllocations(void* module);

// Plugin allocations counted on this thread since the last ResetAllocCount().
int64_t AllocCount();
// The most bytes that the plugin's allocations made on this thread since the
// last ResetAllocCount() held at one time (by the sizes asked for; blocks
// allocated before the reset are not counted, nor are their frees).
int64_t AllocPeak();
// Plugin bytes allocated on this thread since the last reset and still held.
int64_t AllocLiveBytes();
// Resets the count, the peak and the bytes held, for this thread.
void ResetAllocCount();
// The k-th counted allocation on this thread after the last reset fails
// (k >= 1); 0: none. Batch lines set and clear this themselves; set before
// constructing a Host, it fails the k-th allocation of REALPluginMain.
void SetFailAlloc(int64_t k);

// Marks plugin code as running on this thread for its lifetime: allocations
// are counted and may fail. Nests; restores the previous state.
class PluginScope {
 public:
  PluginScope();
  ~PluginScope();
  PluginScope(const PluginScope&) = delete;
  PluginScope& operator=(const PluginScope&) = delete;

 private:
  bool previous_;
};

// The opposite: at the top of every host entry point, so that the host's own
// allocations (ICU, containers) are never counted and never fail.
class HostScope {
 public:
  HostScope();
  ~HostScope();
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  bool previous_;
};

}  // namespace qzthost
