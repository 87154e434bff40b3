// The host floor: the least one method call through the host can cost. Its
// rows time a function shaped like a method that does no work of its own, on
// the same inputs and through the same call path as the method rows, so that
// a method row over its floor tells how much of a short call is the plugin's.
#include <set>
#include <string>

#include "bench/bench_common.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/host_strings.h"
#include "text/views.h"

namespace qztbench {
namespace {

// A method with the work taken out: the catch policy every registered row runs
// in, the argument read through the byte view, and a new string of the same
// bytes built through the one entry point every result goes through. The
// bytes may be anything, so they are tagged as raw bytes, as decoders tag
// theirs (an all-ASCII result becomes ASCII). The plugin frame's code here is
// this program's own static copy of it (qzt_frame), reaching the host through
// the resolver the loaded plugin was given.
REALstring HostFloor(REALstring s) noexcept {
  using namespace qzt::internal;
  return WithCatchPolicy<REALstring>(nullptr, [&]() -> REALstring {
    if (!s) return nullptr;
    rbData input(s);
    return REALBuildUnicodeString(input.data(), input.length(), enc::kUnknown);
  });
}

}  // namespace

void AddHostFloorRows(std::initializer_list<std::string> inputs) {
  static std::set<std::string> added;
  if (added.empty()) SetReference("host_floor", [](const std::string& in) { return in; });
  for (const std::string& input : inputs) {
    if (!added.insert(input).second) continue;
    AddRows("host_floor", "method", {input}, [](benchmark::State& state, const std::string& in) {
      qzt::internal::gResolver = &qzthost::Host::Resolve;
      RunMethodRow(
          state, in, reinterpret_cast<void*>(&HostFloor),
          [](HostMethods& methods, const std::string& text) { return MethodArgs{methods.NewString(text, enc::kUnknown)}; },
          [](void* function, const MethodArgs& values, const std::string&) { return CallRow<REALstring>(function, values[0]); });
    });
  }
}

}  // namespace qztbench
