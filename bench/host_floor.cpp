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

// The floor's one argument, the input as a host string tagged as raw bytes,
// and its call through the rows' call path.
MethodArgs FloorArgs(HostMethods& methods, const std::string& in) { return {methods.NewString(in, enc::kUnknown)}; }
REALstring CallFloor(void* function, const MethodArgs& values, const std::string&) {
  return CallRow<REALstring>(function, values[0]);
}
// The static copy is started as the loaded plugin was: the resolver, and the
// host version that picks the entry points a result is built through.
void* FloorFunction() {
  using namespace qzt::internal;
  if (gResolver != &qzthost::Host::Resolve) {
    HostMethods::Get();  // the host answers only once it runs
    gResolver = &qzthost::Host::Resolve;
    if (auto getVersion = reinterpret_cast<host_fn::GetRBVersion>(gResolver("REALGetRBVersion")))
      rbversion_rbversion = getVersion();
  }
  return reinterpret_cast<void*>(&HostFloor);
}

}  // namespace

void AddHostFloorRows(std::initializer_list<std::string> inputs) {
  static std::set<std::string> added;
  if (added.empty()) SetReference("host_floor", [](const std::string& in) { return in; });
  for (const std::string& input : inputs) {
    if (!added.insert(input).second) continue;
    AddRows("host_floor", "method", {input}, [](benchmark::State& state, const std::string& in) {
      RunMethodRow(state, in, FloorFunction(), FloorArgs, CallFloor);
    });
  }
}

void SetHostFloorRatio(benchmark::State& state, const std::string& in) {
  HostMethods& methods = HostMethods::Get();
  void* function = FloorFunction();
  const MethodArgs values = FloorArgs(methods, in);
  std::string error;
  const std::string first = methods.TakeResult(CallFloor(function, values, in), &error);
  if (error.empty() && first != in) error = "the host floor's result differs from its input";
  if (error.empty()) {
    // About a millisecond a trial at 16 to 64 bytes.
    const double seconds = MedianSeconds(4000, [&] { methods.Release(CallFloor(function, values, in)); });
    state.counters["ratio_to_host_floor"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
  }
  for (REALstring value : values) methods.Release(value);
  const std::string end = methods.EndCall();
  if (error.empty()) error = end;
  if (!error.empty()) state.SkipWithError(error.c_str());
}

}  // namespace qztbench
