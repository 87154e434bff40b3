// HTML encoding: the peer, GLib's markup escaper. The kernel and method rows
// join it when the markup family lands.
#include <string>

#include "bench/bench_common.h"

#ifdef QZT_HAVE_GLIB
#include <glib.h>
#endif

namespace qztbench {
namespace {

void Register() {
#ifdef QZT_HAVE_GLIB
  AddRows("html_encode", "g_markup_escape_text", {"markup", "cjk"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) {
      char* out = g_markup_escape_text(in.data(), static_cast<gssize>(in.size()));
      benchmark::DoNotOptimize(out);
      g_free(out);
    }
  });
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
