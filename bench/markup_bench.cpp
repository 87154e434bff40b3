// Markup kernels on 1 MiB inputs (262,144 code points as UTF-32), each beside
// memcpy of the same input: HTML encoding of Cyrillic, CJK, accented Latin and
// ASCII with about 5 % markup characters, the no-change scan over plain ASCII,
// the entity lookup by index against the plain walk, decoding, XML encoding,
// readiness and tag removal.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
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

// HTML encoding in the instrument's rows, with GLib's escaper as the peer. The
// kernel encodes code points: the UTF-32 form is made before the loop, and
// both rows count the UTF-8 input bytes.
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

void Register() {
  AddRows("html_encode", "kernel", {"markup", "cjk"}, [](benchmark::State& state, const std::string& in) {
    const std::u32string text = CodePoints(in);
    for (auto _ : state) benchmark::DoNotOptimize(HtmlEncode(text, 0));
  });
#ifdef QZT_HAVE_GLIB
  AddOwnedResultRows(
      "html_encode", "g_markup_escape_text", {"markup", "cjk"},
      [](const std::string& in) { return g_markup_escape_text(in.data(), static_cast<gssize>(in.size())); }, g_free);
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
