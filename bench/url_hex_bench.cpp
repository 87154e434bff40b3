// URL and hexadecimal encoding: the kernels, the registered methods through
// the host, libcurl and GLib, and a plain table-driven hex loop.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "encodings/hex.h"
#include "encodings/url.h"

#ifdef QZT_HAVE_CURL
#include <curl/curl.h>
#endif
#ifdef QZT_HAVE_GLIB
#include <glib.h>
#endif

namespace qztbench {
namespace {

// The textbook hex loops every user could write: a table of digit pairs to
// encode, a table of digit values to decode.
struct HexTables {
  std::array<uint16_t, 256> pairs;
  std::array<uint8_t, 256> values{};
  HexTables() {
    static const char* kDigits = "0123456789ABCDEF";
    for (unsigned b = 0; b < 256; ++b) {
      const char pair[2] = {kDigits[b >> 4], kDigits[b & 15]};
      std::memcpy(&pairs[b], pair, 2);
    }
    for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) values['A' + c] = values['a' + c] = static_cast<uint8_t>(10 + c);
  }
};
const HexTables kHexTables;

void TableHexEncode(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, &kHexTables.pairs[in[i]], 2);
}

void TableHexDecode(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t k = 0; k < n / 2; ++k)
    out[k] = static_cast<uint8_t>(kHexTables.values[in[2 * k]] << 4 | kHexTables.values[in[2 * k + 1]]);
}

std::string KernelOutput(size_t capacity, const std::function<size_t(uint8_t*)>& kernel) {
  std::string out(capacity, '\0');
  out.resize(kernel(reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

// A string method on one input through the host: `argForms` picks the row,
// `call` calls its function with the prepared string.
void MethodRow(const std::string& job, const std::string& name, nlohmann::json argForms,
               std::initializer_list<std::string> inputs, uint32_t encoding, size_t outputPerInputByte,
               std::function<REALstring(void*, REALstring)> call,
               std::function<std::string(const std::string&)> expected) {
  AddMethodRows(
      job, name, argForms, inputs, outputPerInputByte,
      [encoding](HostMethods& methods, const std::string& in) { return MethodArgs{methods.NewString(in, encoding)}; },
      [call](void* function, const MethodArgs& values, const std::string&) { return call(function, values[0]); }, expected);
}

void Register() {
  // --- URL encoding ------------------------------------------------------------
  const auto urlEncodeInputs = {std::string("english"), std::string("mixed"), std::string("binary")};
  AddRows("url_encode", "kernel", urlEncodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(3 * in.size() + 10);
    for (auto _ : state) benchmark::DoNotOptimize(UrlEncode(Bytes(in), in.size(), 0, out.data()));
  });
  AddRows("url_encode", "scalar", urlEncodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(3 * in.size() + 10);
    for (auto _ : state) benchmark::DoNotOptimize(UrlEncodeScalar(Bytes(in), in.size(), 0, out.data()));
  });
  MethodRow(
      "url_encode", "EncodingToURLQZT", {"", 0}, urlEncodeInputs, enc::kUTF8, 3,
      [](void* f, REALstring s) { return CallRow<REALstring>(f, s, int64_t{0}); },
      [](const std::string& in) {
        return KernelOutput(3 * in.size() + 10, [&](uint8_t* o) { return UrlEncode(Bytes(in), in.size(), 0, o); });
      });
#ifdef QZT_HAVE_CURL
  AddRows("url_encode", "curl_easy_escape", urlEncodeInputs, [](benchmark::State& state, const std::string& in) {
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
      char* out = curl_easy_escape(curl, in.data(), static_cast<int>(in.size()));
      benchmark::DoNotOptimize(out);
      curl_free(out);
    }
    curl_easy_cleanup(curl);
  });
#endif
#ifdef QZT_HAVE_GLIB
  // Text only: the escaper takes a NUL-terminated string.
  AddOwnedResultRows(
      "url_encode", "g_uri_escape_string", {"english", "mixed"},
      [](const std::string& in) { return g_uri_escape_string(in.c_str(), nullptr, FALSE); }, g_free);
#endif

  // --- URL decoding ------------------------------------------------------------
  const auto urlDecodeInputs = {std::string("english.url"), std::string("mixed.url")};
  AddRows("url_decode", "kernel", urlDecodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) benchmark::DoNotOptimize(UrlDecode(Bytes(in), in.size(), false, out.data()));
  });
  AddRows("url_decode", "scalar", urlDecodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) benchmark::DoNotOptimize(UrlDecodeScalar(Bytes(in), in.size(), false, out.data()));
  });
  MethodRow(
      "url_decode", "DecodingFromURLQZT", {"", 0}, urlDecodeInputs, enc::kASCII, 1,
      [](void* f, REALstring s) { return CallRow<REALstring>(f, s, int64_t{0}); },
      [](const std::string& in) {
        return KernelOutput(in.size(), [&](uint8_t* o) { return UrlDecode(Bytes(in), in.size(), false, o); });
      });
#ifdef QZT_HAVE_CURL
  AddRows("url_decode", "curl_easy_unescape", urlDecodeInputs, [](benchmark::State& state, const std::string& in) {
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
      int length = 0;
      char* out = curl_easy_unescape(curl, in.data(), static_cast<int>(in.size()), &length);
      benchmark::DoNotOptimize(out);
      curl_free(out);
    }
    curl_easy_cleanup(curl);
  });
#endif
#ifdef QZT_HAVE_GLIB
  AddRows("url_decode", "g_uri_unescape_segment", urlDecodeInputs, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) {
      char* out = g_uri_unescape_segment(in.data(), in.data() + in.size(), nullptr);
      if (!out) {
        state.SkipWithError("GLib refused the input");
        break;
      }
      benchmark::DoNotOptimize(out);
      g_free(out);
    }
  });
#endif

  // --- Hexadecimal -------------------------------------------------------------
  const auto hexEncodeInputs = {std::string("binary"), std::string("english")};
  AddRows("hex_encode", "kernel", hexEncodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(2 * in.size());
    for (auto _ : state) {
      HexEncode(Bytes(in), in.size(), out.data());
      benchmark::ClobberMemory();
    }
  });
  AddRows("hex_encode", "table_loop", hexEncodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(2 * in.size());
    for (auto _ : state) {
      TableHexEncode(Bytes(in), in.size(), out.data());
      benchmark::ClobberMemory();
    }
  });
  MethodRow(
      "hex_encode", "EncodingToHexQZT", {""}, hexEncodeInputs, enc::kUnknown, 2,
      [](void* f, REALstring s) { return CallRow<REALstring>(f, s); },
      [](const std::string& in) {
        return KernelOutput(2 * in.size(),
                            [&](uint8_t* o) { return HexEncode(Bytes(in), in.size(), o), 2 * in.size(); });
      });

  const auto hexDecodeInputs = {std::string("binary.hex")};
  AddRows("hex_decode", "kernel", hexDecodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size() / 2);
    for (auto _ : state) {
      HexDecode(Bytes(in), in.size(), out.data());
      benchmark::ClobberMemory();
    }
  });
  AddRows("hex_decode", "table_loop", hexDecodeInputs, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size() / 2);
    for (auto _ : state) {
      TableHexDecode(Bytes(in), in.size(), out.data());
      benchmark::ClobberMemory();
    }
  });
  MethodRow(
      "hex_decode", "DecodingFromHexQZT", {""}, hexDecodeInputs, enc::kASCII, 1,
      [](void* f, REALstring s) { return CallRow<REALstring>(f, s); },
      [](const std::string& in) {
        return KernelOutput(in.size() / 2,
                            [&](uint8_t* o) { return HexDecode(Bytes(in), in.size(), o), in.size() / 2; });
      });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
