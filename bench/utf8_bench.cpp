// UTF-8 checking and repair: the peers, simdjson's validator and GLib's
// repair. The kernel and method rows join them when the repair family lands.
#include <string>

#include "bench/bench_common.h"

#ifdef QZT_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#ifdef QZT_HAVE_GLIB
#include <glib.h>
#endif

namespace qztbench {
namespace {

void Register() {
#ifdef QZT_HAVE_SIMDJSON
  AddRows("utf8_check", "simdjson_validate_utf8", {"mixed", "cjk", "bad_utf8"},
          [](benchmark::State& state, const std::string& in) {
            for (auto _ : state) benchmark::DoNotOptimize(simdjson::validate_utf8(in.data(), in.size()));
          });
#endif
#ifdef QZT_HAVE_GLIB
  AddRows("utf8_repair", "g_utf8_make_valid", {"mixed", "bad_utf8"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) {
      char* out = g_utf8_make_valid(in.data(), static_cast<gssize>(in.size()));
      benchmark::DoNotOptimize(out);
      g_free(out);
    }
  });
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
