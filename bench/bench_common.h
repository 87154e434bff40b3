// The benchmark instrument: deterministic inputs, the memcpy baseline measured
// in the same run, row registration under one naming scheme, and direct calls
// of registered methods through the strict host stand-in.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/alloc_hooks.h"
#include "host/host.h"
#include "plugin/host_abi.h"

namespace qztbench {

// The input sizes every job runs on: 16 and 64 bytes, the strings host code
// mostly passes, where the fixed cost of a call (setup, dispatch, views, the
// result's trip through the host) shows; 1 MiB for throughput, 1 KiB and
// 64 KiB to show the cost of each call; the main kernels and their methods
// also run on 16 MiB and 64 MiB, to show whether the cost stays linear.
inline constexpr size_t kSizes[] = {16, 64, 1u << 10, 64u << 10, 1u << 20};
inline constexpr size_t kScalingSizes[] = {16u << 20, 64u << 20};
bool Scales(const std::string& job);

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
// "<shape>.qp" (quoted-printable lines), "<shape>.yenc" (a yEnc payload
// without line breaks) and "<shape>.html" (HTML-encoded: the five markup
// characters and every code point above U+007F as references), cut to `size`
// at a whole escape. Text shapes are cut at a character boundary
// and padded with spaces.
const std::string& Input(const std::string& name, size_t size);

// UTF-8 and code points, a plain loop each way (no check: the inputs are
// valid). The buffers hold utf8.size() code points, 4 bytes per code point.
size_t DecodeUtf8(std::string_view utf8, char32_t* out);
size_t EncodeUtf8(std::u32string_view text, char* out);
std::u32string CodePoints(std::string_view utf8);
std::string Utf8(std::u32string_view text);

inline const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// CPU seconds this thread has run.
double ThreadSeconds();

// CPU seconds of one call of `body`, measured now: after one warm-up call, the
// median of five trials of `calls` calls each.
template <typename Body>
double MedianSeconds(size_t calls, Body body) {
  body();
  double trials[5];
  for (double& trial : trials) {
    const double start = ThreadSeconds();
    for (size_t k = 0; k < calls; ++k) body();
    trial = (ThreadSeconds() - start) / static_cast<double>(calls);
  }
  std::nth_element(trials, trials + 2, trials + 5);
  return trials[2];
}

// CPU seconds of one memcpy of `size` bytes between warm buffers, measured
// now: the median of several short trials. Every row measures it right after
// its own timing, so a row and its baseline see the same load.
double MemcpySeconds(size_t size);

// --- Outputs, checked before timing ------------------------------------------
//
// Every row of a job gives the same output for the same input, or one
// equivalent in a stated way. A row's first call is compared with the job's
// reference output before the timed loop; a row whose output differs ends with
// an error (no figure), and so does a row that never compares its output.

// The reference output of a job for an input (bytes; numbers as decimal text).
using Reference = std::function<std::string(const std::string& input)>;
void SetReference(const std::string& job, Reference reference);

// A stated equivalence: both outputs are compared after this mapping.
using Canon = std::string (*)(std::string_view output);

// Compares one output of the running row with its reference; on a difference
// ends the row with an error naming where they part, and returns false.
bool Check(benchmark::State& state, std::string_view output, Canon canon = nullptr);

// Output buffers follow one policy per comparison. Rows compared with a peer
// allocate their output on every call, as the peers and the methods do
// (NewBuffer: one allocation of the room, not zeroed). Rows compared with
// memcpy alone write into a buffer made before the loop, as memcpy does.
struct Buffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};
Buffer NewBuffer(size_t room);

// A result a library allocated, freed with `release`; `size` SIZE_MAX: ends
// at its NUL.
class Owned {
 public:
  Owned(void* data, void (*release)(void*), size_t size = SIZE_MAX) : data_(data), release_(release), size_(size) {}
  ~Owned() { release_(data_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  std::string_view view() const;

 private:
  void* data_;
  void (*release_)(void*);
  size_t size_;
};

inline std::string_view View(const Buffer& b) { return {reinterpret_cast<const char*>(b.bytes.get()), b.size}; }
inline std::string_view View(const Owned& o) { return o.view(); }
inline std::string_view View(const std::string& s) { return s; }
inline std::string_view View(std::string_view s) { return s; }  // bytes in a buffer made before the loop
inline std::string View(int64_t n) { return std::to_string(n); }
inline std::string View(uint64_t n) { return std::to_string(n); }
std::string View(double x);  // to 12 decimals: the same value computed in another order is equal

// Checks `call`'s output, then times it on the state's loop; each call's
// output is freed inside the loop.
template <typename Call>
void CheckedLoop(benchmark::State& state, Call call, Canon canon = nullptr) {
  {
    const auto first = call();
    if (!Check(state, View(first), canon)) return;
  }
  for (auto _ : state) {
    auto out = call();
    benchmark::DoNotOptimize(out);
  }
}

// A row's body: runs the state's loop over the input.
using Body = std::function<void(benchmark::State&, const std::string& input)>;

// Registers "job/impl/input/size" for every size in kSizes (and kScalingSizes for
// the kernel and method rows of a job that Scales), and once per
// input and size the baseline row "memcpy/memcpy/input/size". Each row reports
// bytes of input per second and, measured right after it, its speed over that
// of memcpy of the same input ("ratio_to_memcpy") and over that of memcpy
// moving as many bytes as the job reads and writes, (input + output) / 2
// ("ratio_to_memcpy_io").
void AddRows(const std::string& job, const std::string& impl, std::initializer_list<std::string> inputs, Body body);

// For rows registered by hand: the reference output of the row about to run
// (kept by the caller until the row ends), and the check at its end (the row
// must have called Check).
void BeginRow(const std::string& reference);
bool EndRow(benchmark::State& state);

// Registered methods called like host code calls them, through the plugin
// library loaded by the host stand-in in its lean mode (one host for the whole
// run): the same entry points, conversions and copy into a new string as the
// strict host, without its checksums and quarantine, which are test
// instruments. The row's function pointer is called directly with host values
// prepared before the loop; every result goes back to the host at once.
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
// state's loop, after checking one result against the row's reference.
void RunStringMethod(benchmark::State& state, const std::function<REALstring()>& call);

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
// read the input); the first result must equal the job's reference.
// Every input a method row reads also gets the host floor's rows.
using MethodArgs = std::vector<REALstring>;
using MakeArgs = std::function<MethodArgs(HostMethods&, const std::string&)>;
using CallMethod = std::function<REALstring(void*, const MethodArgs&, const std::string& input)>;
void AddMethodRows(const std::string& job, const std::string& name, const nlohmann::json& argForms,
                   std::initializer_list<std::string> inputs, MakeArgs args, CallMethod call);

// The body of a method row on one input: the host values `args` makes, the
// row's `function` called with them through `call`, every value given back
// at the end.
void RunMethodRow(benchmark::State& state, const std::string& in, void* function, const MakeArgs& args,
                  const CallMethod& call);

// Rows "host_floor/method/input/size", once per input: the host floor, one
// call of a function shaped like a method that does no work of its own
// (bench/host_floor.cpp). Its output is its input.
void AddHostFloorRows(std::initializer_list<std::string> inputs);

// Method rows on inputs up to this size also time the host floor on their
// input right after their own timing, as every row does memcpy, and report
// their speed over the floor's ("ratio_to_host_floor"): a method and its
// floor then see the same load.
inline constexpr size_t kFloorBesideUpTo = 64;
void SetHostFloorRatio(benchmark::State& state, const std::string& in);

}  // namespace qztbench
