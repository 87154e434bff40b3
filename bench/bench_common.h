// The benchmark instrument: deterministic inputs, the memcpy baseline measured
// in the same run, row registration under one naming scheme, and direct calls
// of registered methods through the strict host stand-in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/alloc_hooks.h"
#include "host/host.h"
#include "plugin/host_abi.h"

namespace qztbench {

// The input sizes every job runs on: 1 MiB for throughput, 1 KiB and 64 KiB to
// show the cost of each call.
inline constexpr size_t kSizes[] = {1u << 10, 64u << 10, 1u << 20};

// A deterministic input of exactly `size` bytes, generated on first use:
//   english   words, punctuation and paragraph breaks, all ASCII
//   mixed     UTF-8 with about 70 % ASCII bytes (Latin accents, Greek,
//             Cyrillic, CJK, emoji words among English ones)
//   cjk       CJK ideographs with CJK punctuation and line breaks
//   markup    English with about 5 % markup characters (< > & " ')
//   bad_utf8  mixed text with about 1 % of its bytes replaced by invalid ones
//   binary    uniformly random bytes
// and encoded forms of them, named "<shape>.url" (every byte but letters and
// digits as "%XX"), "<shape>.hex" (two upper-case digits per byte),
// "<shape>.qp" (quoted-printable lines) and "<shape>.yenc" (yEnc data lines),
// cut to `size` at a whole escape. Text shapes are cut at a character boundary
// and padded with spaces.
const std::string& Input(const std::string& name, size_t size);

inline const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// CPU seconds of one memcpy of `size` bytes between warm buffers: the median
// of several timed trials, measured once per size in this run.
double MemcpySeconds(size_t size);

// A row's body: runs the state's loop over the input.
using Body = std::function<void(benchmark::State&, const std::string& input)>;

// Registers "job/impl/input/size" for every size in kSizes, and once per
// input and size the baseline row "memcpy/memcpy/input/size". Each row reports
// bytes of input per second and, as "ratio_to_memcpy", its speed over that of
// memcpy on the same number of bytes in this run.
void AddRows(const std::string& job, const std::string& impl, std::initializer_list<std::string> inputs, Body body);

// A peer that returns a result the caller frees: times the call and the free.
template <typename Call, typename Free>
void AddOwnedResultRows(const std::string& job, const std::string& impl, std::initializer_list<std::string> inputs,
                        Call call, Free release) {
  AddRows(job, impl, inputs, [=](benchmark::State& state, const std::string& in) {
    for (auto _ : state) {
      auto* out = call(in);
      benchmark::DoNotOptimize(out);
      release(out);
    }
  });
}

// Registered methods called like host code calls them, through the plugin
// library loaded by the strict host stand-in (one host for the whole run).
// The row's function pointer is called directly with host values prepared
// before the loop; every result goes back to the host, and the host's
// end-of-call checks (bytes handed out unchanged, nothing leaked) run outside
// the timing every MiB of output and at the end.
class HostMethods {
 public:
  static HostMethods& Get();
  qzthost::Host& host() { return host_; }

  // The function of the row that host code calling `name` with arguments of
  // these forms (batch form: "" for a string, 0 for an integer) would reach.
  void* Function(const std::string& name, const nlohmann::json& argForms);

  REALstring NewString(std::string_view bytes, uint32_t encoding) { return host_.NewString(bytes, encoding); }

  // The bytes of a result and whether the host saw anything wrong; gives the
  // result back to the host. Empty `error` when all is well.
  std::string TakeResult(REALstring result, std::string* error);
  void Release(const void* handle) { host_.Release(handle); }
  // Runs the host's end-of-call checks; a fault or pending exception since the
  // last check comes back as text.
  std::string EndCall();

 private:
  HostMethods();
  qzthost::Host host_;
  size_t faultsSeen_ = 0;
};

// Times `call` (which returns a string result, given back at once) on the
// state's loop, after checking one result against `expected`. `outputBytes`
// estimates one result's size, to pace the host's end-of-call checks.
void RunStringMethod(benchmark::State& state, const std::function<REALstring()>& call, std::string_view expected,
                     size_t outputBytes);

// Calls a row's function with its exact C signature, as plugin code.
template <typename R, typename... A>
inline R CallRow(void* function, A... args) {
  qzthost::PluginScope plugin;
  return reinterpret_cast<R (*)(A...)>(function)(args...);
}

}  // namespace qztbench

namespace qztbench {

// Rows "job/method/input/size" for a registered method called through the
// host: `args` makes the host values of one call from the input (each given
// back after the row), `call` calls the row's function with them (and may
// read the input), and the
// first result must equal `expected` of the input. `outputPerInputByte`
// paces the host's end-of-call checks.
using MethodArgs = std::vector<REALstring>;
void AddMethodRows(const std::string& job, const std::string& name, const nlohmann::json& argForms,
                   std::initializer_list<std::string> inputs, size_t outputPerInputByte,
                   std::function<MethodArgs(HostMethods&, const std::string&)> args,
                   std::function<REALstring(void*, const MethodArgs&, const std::string& input)> call,
                   std::function<std::string(const std::string&)> expected);

}  // namespace qztbench
