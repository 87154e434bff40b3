// The strict host stand-in: loads the plugin, hands it every host entry point
// through the resolver, keeps the host's values (strings, objects, memory
// blocks, arrays) in a registry that catches misuse and leaks, and calls the
// registered methods from their declarations.
//
// Choices this host makes where a host is free to choose:
// - Conversions ("PluginGetStringData", "REALConvertString", result text) are
//   exact or refused: an illegal sequence, or a character the target lacks,
//   makes the conversion fail rather than substitute.
// - "REALBuildString" makes a string tagged 0xFFFF until it is re-tagged.
// - Of two exceptions raised in one call, the newer one is reported.
// - Converted data handed out through "PluginGetStringData" is exactly as long
//   as the record says, with nothing readable after it.
//
// Threads: a Host takes calls from several threads at once (Batch, CallRow
// and every entry point lock its registry; plugin code runs unlocked). Each
// call's answer counts that call alone: the values it made and left alive,
// its allocations and their peak (per thread), and the faults caught while it
// ran. The direct accessors below (faults, TakeException, EndCall...) see the
// stretch of direct calls of the thread that is not inside a batch call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/alloc_hooks.h"
#include "host/declarations.h"
#include "plugin/host_abi.h"

namespace qzthost {

struct Options {
  // What "REALGetRBVersion" returns; nullopt: the host has no such entry point.
  std::optional<double> hostVersion = 2024.0;
  // Entry-point names the resolver answers with null; "LenB" makes
  // "REALLoadGlobalMethod" refuse the byte-length method, "Constructor" makes
  // "REALLoadObjectMethod" refuse the MemoryBlock constructor.
  std::set<std::string> hidden;
  // The first N lookups of a name (an entry point, "LenB" or "Constructor")
  // give null; later ones find it.
  std::map<std::string, int> missingFirst;
  bool inRuntime = true;                     // what "REALinRuntime" answers
  std::set<std::string> refusedClasses;      // "PluginNewInstance" gives null for these
  std::set<uint32_t> refusedConversions;     // "PluginGetStringData" refuses these target codes
  // >= 0: "newMemoryBlock" gives null for larger blocks, and the MemoryBlock
  // constructor leaves a larger request at this many bytes.
  int64_t memoryBlockLimit = -1;
  // > 0: short memory blocks. Every block that "newMemoryBlock" or the
  // MemoryBlock constructor makes for a request of n > 0 bytes is this many
  // bytes shorter (at least 0 bytes): its size field and its usable bytes say
  // so, the host hands it back as if it were what was asked for, and a write
  // past its size (up to the n asked for) is a fault. `qzt --short-blocks N`.
  int64_t shortMemoryBlocks = 0;
  // The plugin library to load. Empty: nothing is loaded; call Start() with an
  // in-process REALPluginMain instead.
  std::string pluginPath;
  // Lean: the host's own checks are off for timing (the benchmark's method
  // rows). No checksums of bytes handed out, and released values and given-back
  // string data are freed at once instead of waiting in quarantine for the end
  // of the call. Same entry points, conversions and copies as the strict host.
  bool lean = false;
};

// One row as the plugin registered it (copied out of the plugin's record).
struct RegisteredRow {
  std::string declaration;
  uint32_t flags = 0;
  void* function = nullptr;
  void* setter = nullptr;
  std::optional<Declaration> parsed;  // nothing when the host cannot read the declaration
};

struct Registration {
  std::optional<int32_t> interfaceVersion;  // told through "RegisterPluginVersion"
  bool module = false;                      // rows came through "PluginRegisterModule"
  bool methods = false;                     // rows came through "PluginRegisterMethod"
  std::string moduleName;
  uint32_t moduleVersion = 0;   // the record's interface-version field
  int64_t moduleCount = 0;      // the record's count field
  std::vector<RegisteredRow> rows;  // in registration order
};

// A raised host exception as the host read it from its properties.
struct ExceptionInfo {
  std::string className;
  std::string message;  // "" when "Message" was nil or never set
  int64_t errorNumber = 0;
};

class State;

class Host {
 public:
  // Becomes the current host: the resolver has no context argument, so only
  // the newest Host serves the entry points; an older one serves again once
  // the newer ones are destroyed (do not call an older one's plugin while a
  // newer Host exists). With a
  // pluginPath, copies that library to a fresh temporary file, loads the copy
  // (fresh static state for every Host), resolves REALPluginMain and calls it.
  // Throws std::runtime_error when the library cannot be loaded.
  explicit Host(Options options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static Host* Current();
  // The resolver handed to the plugin: logs the name, and gives the entry
  // point, or null when hidden, missing for now, or unknown (a fault).
  static void* Resolve(const char* name);
  // Calls an in-process REALPluginMain with the resolver, as plugin code.
  void Start(PluginMainFn pluginMain);

  const Options& options() const;
  const Registration& registration() const;

  // One batch line in, its answer out (see `qzt --help` and docs): result,
  // exception, same, live, allocs, peak, faults; or {"error": why}. Safe to
  // call from several threads at once.
  nlohmann::json Batch(const nlohmann::json& line);
  // Calls registered row `row` with batch-form arguments (defaults filled in);
  // failAlloc k >= 1 fails the plugin's k-th allocation. Same answer as Batch.
  nlohmann::json CallRow(size_t row, const nlohmann::json& args, int64_t failAlloc = 0);
  // The first row named `name` (in registration order) whose parameters accept
  // args, or nothing; `why` says what did not fit.
  std::optional<size_t> ChooseRow(const std::string& name, const nlohmann::json& args, std::string* why = nullptr) const;

  // Values the host owns. Each New... hands the caller one reference.
  REALstring NewString(std::string_view bytes, uint32_t encoding);
  std::string StringBytes(REALstring s) const;  // "" for null, dead or foreign
  uint32_t StringEncoding(REALstring s) const;
  std::optional<std::string> StringAsUTF8(REALstring s) const;  // exact conversion or nothing
  // A block holding bytes; sizeField, when given, is stored in the size field
  // instead of the real size (negative, say) while the data stay as given.
  REALmemoryBlock NewMemoryBlock(std::string_view bytes, std::optional<int64_t> sizeField = std::nullopt);
  std::string MemoryBlockBytes(REALmemoryBlock block) const;  // by its size field, within its buffer
  REALarray NewStringArray();
  std::vector<REALstring> ArrayElements(REALarray array) const;  // borrowed handles, null elements kept

  // Reference count of a handle: -1 when it is not a host handle, 0 when released.
  int64_t RefCount(const void* handle) const;
  void Release(const void* handle);  // drops one reference, checked like the plugin's releases
  size_t LiveObjects() const;        // every live string, object, block and array

  // The exception raised through "RuntimeRaiseException" and not yet taken;
  // taking it drops the host's reference.
  std::optional<ExceptionInfo> TakeException();
  bool ExceptionPending() const;

  // Misuse caught so far (short texts), in order.
  const std::vector<std::string>& faults() const;
  std::vector<std::string> TakeFaults();
  // Every resolver call, in order, by name.
  const std::vector<std::string>& lookupLog() const;
  void ClearLookupLog();

  // Ends a stretch of direct calls: verifies the bytes handed out and records
  // given back, then frees released objects (until now kept to recognise
  // stale handles). Batch and CallRow do this themselves.
  void EndCall();

  State& state();  // the host's insides, for its own entry points

 private:
  std::unique_ptr<State> state_;
};

// An answer as one line of text: keys in the documented order (result,
// exception, same, live, allocs, peak, faults), doubles with 17 significant
// digits and a decimal point whatever the process locale.
std::string FormatAnswer(const nlohmann::json& answer);

}  // namespace qzthost
