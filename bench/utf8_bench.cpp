// UTF-8 validation and repair: the kernels, their scalar paths, the method
// through the host, and the peers (simdjson's validator, GLib's repair).
// Validation answers whether the whole input is valid; the kernel's valid
// prefix covering the input says the same. Repair rows allocate their output
// per call, as GLib does.
#ifdef QZT_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#ifdef QZT_HAVE_GLIB
#include <glib.h>
#endif
#include "bench/bench_common.h"
#include "chars/utf8_repair.h"

using namespace qzt;

namespace qztbench {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The output sized for the worst case, every byte replaced, as the method
// does up to a few MiB; the pages past what the repair writes are never
// touched.
Buffer Repaired(const std::string& in) {
  Buffer out = NewBuffer(Utf8RepairedSize(in.size(), in.size(), kReplacement.size()));
  out.size = Utf8Repair(Bytes(in), in.size(), kReplacement, out.bytes.get());
  return out;
}

void Register() {
  // Checking runs on valid text (the scan stops at the first bad byte).
  SetReference("utf8_check", [](const std::string& in) {
    return View(static_cast<int64_t>(Utf8ValidPrefixScalar(Bytes(in), in.size()) == in.size()));
  });
  AddRows("utf8_check", "kernel", {"english", "mixed", "cjk"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return static_cast<int64_t>(Utf8ValidPrefix(Bytes(in), in.size()) == in.size()); });
  });
  AddRows("utf8_check", "scalar", {"english", "mixed", "cjk"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state,
                [&] { return static_cast<int64_t>(Utf8ValidPrefixScalar(Bytes(in), in.size()) == in.size()); });
  });
#ifdef QZT_HAVE_SIMDJSON
  AddRows("utf8_check", "simdjson_validate_utf8", {"english", "mixed", "cjk"},
          [](benchmark::State& state, const std::string& in) {
            CheckedLoop(state, [&] { return static_cast<int64_t>(simdjson::validate_utf8(in.data(), in.size())); });
          });
#endif

  SetReference("utf8_repair", [](const std::string& in) { return std::string(View(Repaired(in))); });
  AddRows("utf8_repair", "kernel", {"mixed", "bad_utf8"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return Repaired(in); });
  });
  // CheckUTF8QZT on a string through the host: valid text is built straight
  // from the caller's bytes, damaged text is repaired first.
  AddMethodRows(
      "utf8_repair", "CheckUTF8QZT", {"", ""}, {"mixed", "bad_utf8"},
      [](HostMethods& methods, const std::string& in) {
        return MethodArgs{methods.NewString(in, enc::kUTF8), methods.NewString(kReplacement, enc::kUTF8)};
      },
      [](void* f, const MethodArgs& a, const std::string&) { return CallRow<REALstring>(f, a[0], a[1]); });
#ifdef QZT_HAVE_GLIB
  AddRows("utf8_repair", "g_utf8_make_valid", {"mixed", "bad_utf8"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return Owned(g_utf8_make_valid(in.data(), static_cast<gssize>(in.size())), g_free); });
  });
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
