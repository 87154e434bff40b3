// ISO 8859-1 and Windows-1252 to and from UTF-8: the peer, ICU's converters.
// The kernel and method rows join it when the single-byte family lands.
#include <unicode/ucnv.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"

namespace qztbench {
namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

Converter Open(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  return Converter(ucnv_open(name, &status), &ucnv_close);
}

// One conversion through ICU's pivot, converters opened once per row.
void IcuRow(const std::string& job, const char* from, const char* to, std::initializer_list<std::string> inputs) {
  AddRows(job, "icu_ucnv", inputs, [from, to](benchmark::State& state, const std::string& in) {
    Converter source = Open(from), target = Open(to);
    std::vector<char> out(3 * in.size() + 16);
    for (auto _ : state) {
      UErrorCode status = U_ZERO_ERROR;
      char* o = out.data();
      const char* i = in.data();
      ucnv_convertEx(target.get(), source.get(), &o, out.data() + out.size(), &i, in.data() + in.size(), nullptr,
                     nullptr, nullptr, nullptr, true, true, &status);
      if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
        break;
      }
      benchmark::DoNotOptimize(o);
    }
  });
}

void Register() {
  // Random binary read as single-byte text: every byte value, mostly high.
  IcuRow("latin1_to_utf8", "ISO-8859-1", "UTF-8", {"english", "binary"});
  IcuRow("cp1252_to_utf8", "windows-1252", "UTF-8", {"english", "binary"});
  IcuRow("utf8_to_latin1", "UTF-8", "ISO-8859-1", {"english", "mixed"});
  IcuRow("utf8_to_cp1252", "UTF-8", "windows-1252", {"english", "mixed"});
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
