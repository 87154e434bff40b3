// Markup kernels on 1 MiB inputs (262,144 code points as UTF-32), each beside
// memcpy of the same input: HTML encoding of Cyrillic, CJK, accented Latin and
// ASCII with about 5 % markup characters, the no-change scan over plain ASCII,
// the entity lookup by index against the plain walk, decoding, XML encoding,
// readiness and tag removal.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "markup/entity_tables.h"
#include "markup/html_encoding.h"
#include "markup/markup_decoding.h"
#include "markup/readiness.h"
#include "markup/tag_removal.h"
#include "markup/xml_encoding.h"

namespace {

constexpr size_t kCodePoints = (1u << 20) / 4;

// Words of 2 to 9 letters drawn from a small alphabet, separated by spaces
// and now and then a comma and a space, the way running text looks.
std::u32string Words(const std::u32string& letters, size_t count, uint32_t seed) {
  std::u32string s;
  uint32_t x = seed;
  auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
  while (s.size() < count) {
    for (size_t n = 2 + next() % 8; n > 0 && s.size() < count; --n) s += letters[next() % letters.size()];
    if (s.size() < count) s += next() % 10 == 0 ? U',' : U' ';
  }
  return s;
}

std::u32string Range(char32_t first, char32_t last) {
  std::u32string s;
  for (char32_t c = first; c <= last; ++c) s += c;
  return s;
}

const std::u32string& Input(const std::string& name) {
  static std::map<std::string, std::u32string> inputs;
  auto [it, fresh] = inputs.try_emplace(name);
  if (!fresh) return it->second;
  std::u32string& s = it->second;
  if (name == "cyrillic") {
    s = Words(Range(U'\u0430', U'\u044F') + Range(U'\u0410', U'\u042F'), kCodePoints, 1);
  } else if (name == "cjk") {
    s = Words(Range(U'\u4E00', U'\u4FFF'), kCodePoints, 2);
  } else if (name == "latin") {  // French-like: about one letter in eight has an accent
    s = Words(U"abcdefghilmnoprstuvabcdefghilmnoprstuv\u00E9\u00E8\u00E0\u00E7\u00EA", kCodePoints, 3);
  } else if (name == "ascii") {
    s = Words(Range(U'a', U'z'), kCodePoints, 4);
  } else if (name == "ascii_5pct_markup") {
    s = Words(Range(U'a', U'z') + U"\"&'<>", kCodePoints, 5);  // 5 of 31 letters, about 5 % overall
  }
  return s;
}

std::string Narrow(std::u32string_view s) { return std::string(s.begin(), s.end()); }

// Processor seconds (like the benchmark's own CPU column, so a busy machine
// skews both alike).
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The seconds memcpy takes for n bytes, measured once per size in this run,
// so each row can say how many times memcpy's time it needs.
double MemcpySeconds(size_t n) {
  static std::map<size_t, double> seconds;
  if (auto it = seconds.find(n); it != seconds.end()) return it->second;
  std::vector<char> from(n, 'x'), to(n);
  const int rounds = 2000;
  const double start = CpuSeconds();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const double t = (CpuSeconds() - start) / rounds;
  return seconds[n] = t;
}

// Runs body once per iteration over inputBytes bytes of input; reports bytes
// per second and the time as a multiple of memcpy's on the same bytes.
template <typename Body>
void Measure(benchmark::State& state, size_t inputBytes, Body&& body) {
  const double memcpySeconds = MemcpySeconds(inputBytes);
  const double start = CpuSeconds();
  for (auto _ : state) body();
  const double seconds = CpuSeconds() - start;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
  state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / memcpySeconds;
}

void BM_Memcpy(benchmark::State& state, const char* input) {
  const std::u32string& in = Input(input);
  std::u32string out(in.size(), U'\0');
  Measure(state, in.size() * 4, [&] {
    std::memcpy(out.data(), in.data(), in.size() * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

void BM_HtmlEncode(benchmark::State& state, const char* input) {
  const std::u32string& in = Input(input);
  Measure(state, in.size() * 4, [&] { benchmark::DoNotOptimize(HtmlEncode(in, 0)); });
}

void BM_HtmlNoChangeScan(benchmark::State& state, const char* input) {
  const std::u32string& in = Input(input);
  Measure(state, in.size() * 4, [&] { benchmark::DoNotOptimize(NeedsHtmlEncoding(in)); });
}

// One entity lookup per code point, by index and by the plain walk: the walk
// is what encoding would cost if every letter searched the table.
void BM_EntityLookupIndex(benchmark::State& state, const char* input) {
  const std::u32string& in = Input(input);
  Measure(state, in.size() * 4, [&] {
    for (char32_t c : in) benchmark::DoNotOptimize(LookupEntityName(c, 0));
  });
}
void BM_EntityLookupWalk(benchmark::State& state, const char* input) {
  const std::u32string& in = Input(input);
  Measure(state, in.size() * 4, [&] {
    for (char32_t c : in) benchmark::DoNotOptimize(LookupEntityNameByWalk(c, 0));
  });
}

void BM_HtmlDecode(benchmark::State& state, const char* input) {
  const std::string encoded = HtmlEncode(Input(input), 0);
  const std::u32string in(encoded.begin(), encoded.end());
  Measure(state, in.size() * 4, [&] { benchmark::DoNotOptimize(DecodeCharacterReferences(in)); });
}

void BM_XmlEncode(benchmark::State& state, const char* input) {
  const std::u32string& in = Input(input);
  Measure(state, in.size() * 4, [&] { benchmark::DoNotOptimize(XmlEncode(in, 0)); });
}

void BM_MarkupReady(benchmark::State& state, const char* input) {
  const std::string bytes = Narrow(Input(input));
  Measure(state, bytes.size(), [&] {
    benchmark::DoNotOptimize(AreMarkupReadyBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  });
}

void BM_MemcpyBytes(benchmark::State& state, const char* input) {
  const std::string bytes = Narrow(Input(input));
  std::string out(bytes.size(), '\0');
  Measure(state, bytes.size(), [&] {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

void BM_RemoveTags(benchmark::State& state, const char* replacement) {
  // ASCII text with a tag of 3 to 10 bytes after every few words.
  std::string text = Narrow(Input("ascii"));
  for (size_t i = 40; i + 12 < text.size(); i += 60) text.replace(i, 4, i % 120 ? "<b>" : "</em>");
  Measure(state, text.size(), [&] { benchmark::DoNotOptimize(RemoveTags(text, replacement)); });
}

BENCHMARK_CAPTURE(BM_Memcpy, cyrillic, "cyrillic");
BENCHMARK_CAPTURE(BM_HtmlEncode, cyrillic, "cyrillic");
BENCHMARK_CAPTURE(BM_HtmlEncode, cjk, "cjk");
BENCHMARK_CAPTURE(BM_HtmlEncode, latin, "latin");
BENCHMARK_CAPTURE(BM_HtmlEncode, ascii_5pct_markup, "ascii_5pct_markup");
BENCHMARK_CAPTURE(BM_HtmlEncode, ascii, "ascii");
BENCHMARK_CAPTURE(BM_HtmlNoChangeScan, ascii, "ascii");
BENCHMARK_CAPTURE(BM_EntityLookupIndex, cyrillic, "cyrillic");
BENCHMARK_CAPTURE(BM_EntityLookupWalk, cyrillic, "cyrillic");
BENCHMARK_CAPTURE(BM_HtmlDecode, cyrillic, "cyrillic");
BENCHMARK_CAPTURE(BM_HtmlDecode, ascii_5pct_markup, "ascii_5pct_markup");
BENCHMARK_CAPTURE(BM_XmlEncode, ascii_5pct_markup, "ascii_5pct_markup");
BENCHMARK_CAPTURE(BM_XmlEncode, cjk, "cjk");
BENCHMARK_CAPTURE(BM_MemcpyBytes, ascii, "ascii");
BENCHMARK_CAPTURE(BM_MarkupReady, ascii, "ascii");
BENCHMARK_CAPTURE(BM_RemoveTags, no_replacement, "");
BENCHMARK_CAPTURE(BM_RemoveTags, replacement, "*");

}  // namespace

// The markup kernels in the instrument's rows, with GLib's escaper as the
// peer the goals name (it escapes the same bytes the row counts). Kernels take
// code points: the UTF-32 form and the output buffer are made before the loop,
// so a kernel row times the encoding alone, like memcpy into a warm buffer.
// Decoding rows read the encoded form of each shape, cut to the row's size at
// a whole reference and padded with spaces, so they count encoded bytes.
#ifdef QZT_HAVE_GLIB
#include <glib.h>
#endif
#include "bench/bench_common.h"

namespace qztbench {
namespace {

std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = c << 6 | (utf8[i + k] & 0x3F);
    out += c;
    i += 1 + extra;
  }
  return out;
}

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
              static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// encoded (UTF-8) cut to size bytes before any reference the cut would split,
// padded with spaces.
std::string CutAtReference(std::string encoded, size_t size) {
  if (encoded.size() > size) {
    size_t cut = size;
    const size_t amp = encoded.rfind('&', cut - 1);
    if (amp != std::string::npos && encoded.find(';', amp) >= cut) cut = amp;
    while (cut > 0 && (static_cast<unsigned char>(encoded[cut]) & 0xC0) == 0x80) --cut;
    encoded.resize(cut);
  }
  encoded.resize(size, ' ');
  return encoded;
}

const std::string& HtmlEncoded(const std::string& in) {
  static std::map<std::string, std::string> cache;
  auto [it, fresh] = cache.try_emplace(in);
  if (fresh) it->second = CutAtReference(HtmlEncode(CodePoints(in), 0), in.size());
  return it->second;
}
const std::string& XmlEncoded(const std::string& in) {
  static std::map<std::string, std::string> cache;
  auto [it, fresh] = cache.try_emplace(in);
  if (fresh) it->second = CutAtReference(Utf8(XmlEncode(CodePoints(in), 0)), in.size());
  return it->second;
}

template <typename Kernel>
void HtmlEncodeRow(const std::string& impl, Kernel kernel) {
  AddRows("html_encode", impl, {"markup", "cjk", "mixed"}, [=](benchmark::State& state, const std::string& in) {
    const std::u32string text = CodePoints(in);
    std::string out(HtmlEncodedLength(text.data(), text.size(), 0) + kHtmlEncodeSlack, '\0');
    for (auto _ : state) benchmark::DoNotOptimize(kernel(text, out.data()));
  });
}

template <typename Kernel>
void XmlEncodeRow(const std::string& impl, Kernel kernel) {
  AddRows("xml_encode", impl, {"markup", "cjk"}, [=](benchmark::State& state, const std::string& in) {
    const std::u32string text = CodePoints(in);
    std::u32string out(XmlEncodedLength(text.data(), text.size(), 0) + kXmlEncodeSlack, U'\0');
    for (auto _ : state) benchmark::DoNotOptimize(kernel(text, out.data()));
  });
}

// job reads encoded(shape); kernel decodes the code points into a warm buffer.
template <typename Encoded, typename Kernel>
void DecodeRow(const std::string& job, const std::string& impl, Encoded encoded, Kernel kernel) {
  AddRows(job, impl, {"markup", "cjk"}, [=](benchmark::State& state, const std::string& in) {
    const std::u32string text = CodePoints(encoded(in));
    std::u32string out(text.size(), U'\0');
    for (auto _ : state) benchmark::DoNotOptimize(kernel(text, out.data()));
  });
}

#ifdef QZT_HAVE_GLIB
template <typename Encoded>
void EscapePeerRow(const std::string& job, std::initializer_list<std::string> inputs, Encoded encoded) {
  AddRows(job, "g_markup_escape_text", inputs, [=](benchmark::State& state, const std::string& in) {
    const std::string& text = encoded(in);
    for (auto _ : state) {
      char* out = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
      benchmark::DoNotOptimize(out);
      g_free(out);
    }
  });
}
#endif

// A registered method through the host on a UTF-8 string.
void MethodRow(const std::string& job, const std::string& name, nlohmann::json argForms,
               std::initializer_list<std::string> inputs, std::function<std::string(const std::string&)> input,
               std::function<REALstring(void*, REALstring)> call,
               std::function<std::string(const std::string&)> expected) {
  AddRows(job, "method", inputs, [=](benchmark::State& state, const std::string& shape) {
    const std::string& in = input(shape);
    HostMethods& methods = HostMethods::Get();
    void* function = methods.Function(name, argForms);
    REALstring s = methods.NewString(in, enc::kUTF8);
    const std::string result = expected(in);
    RunStringMethod(
        state, [&] { return call(function, s); }, result, result.size());
    methods.Release(s);
    methods.EndCall();
  });
}

void Register() {
  HtmlEncodeRow("kernel", [](std::u32string_view text, char* out) {
    return HtmlEncodeInto(text.data(), text.size(), 0, out);
  });
  HtmlEncodeRow("scalar", [](std::u32string_view text, char* out) {
    return kHtmlEncodePaths.Plain().run(text.data(), text.size(), 0, out);
  });
  XmlEncodeRow("kernel", [](std::u32string_view text, char32_t* out) {
    return XmlEncodeInto(text.data(), text.size(), 0, out);
  });
  XmlEncodeRow("scalar", [](std::u32string_view text, char32_t* out) {
    return kXmlEncodePaths.Plain().run(text.data(), text.size(), 0, out);
  });
  for (const char* job : {"html_decode", "xml_decode"}) {
    const auto encoded = std::string(job) == "html_decode" ? HtmlEncoded : XmlEncoded;
    DecodeRow(job, "kernel", encoded, [](std::u32string_view text, char32_t* out) {
      return DecodeCharacterReferencesInto(text.data(), text.size(), out);
    });
    DecodeRow(job, "scalar", encoded, [](std::u32string_view text, char32_t*) {
      return DecodeCharacterReferencesPlain(text).size();
    });
#ifdef QZT_HAVE_GLIB
    EscapePeerRow(job, {"markup", "cjk"}, encoded);
#endif
  }
#ifdef QZT_HAVE_GLIB
  const auto same = [](const std::string& in) -> const std::string& { return in; };
  EscapePeerRow("html_encode", {"markup", "cjk", "mixed"}, same);
  EscapePeerRow("xml_encode", {"markup", "cjk"}, same);
#endif

  MethodRow(
      "html_encode", "EncodingToHTMLQZT", {"", 0}, {"markup", "cjk"}, [](const std::string& in) { return in; },
      [](void* f, REALstring s) { return CallRow<REALstring>(f, s, int64_t{0}); },
      [](const std::string& in) { return HtmlEncode(CodePoints(in), 0); });
  MethodRow(
      "html_decode", "DecodingFromHTMLQZT", {""}, {"markup", "cjk"}, HtmlEncoded,
      [](void* f, REALstring s) { return CallRow<REALstring>(f, s); },
      [](const std::string& in) { return Utf8(DecodeCharacterReferences(CodePoints(in))); });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
