// Markup kernels on 1 MiB inputs (262,144 code points as UTF-32) that no
// report row covers: the no-change scan over plain ASCII, the entity lookup by
// index against the plain walk, readiness and tag removal.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chars/utf8_decoding.h"
#include "markup/entity_tables.h"
#include "markup/html_encoding.h"
#include "markup/markup_decoding.h"
#include "markup/readiness.h"
#include "markup/tag_removal.h"
#include "markup/xml_encoding.h"

using namespace qzt;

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
  } else if (name == "ascii") {
    s = Words(Range(U'a', U'z'), kCodePoints, 4);
  }
  return s;
}

std::string Narrow(std::u32string_view s) { return std::string(s.begin(), s.end()); }

// Runs body once per iteration over inputBytes bytes of input.
template <typename Body>
void Measure(benchmark::State& state, size_t inputBytes, Body&& body) {
  for (auto _ : state) body();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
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

void BM_MarkupReady(benchmark::State& state, const char* input) {
  const std::string bytes = Narrow(Input(input));
  Measure(state, bytes.size(), [&] {
    benchmark::DoNotOptimize(AreMarkupReadyBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  });
}

void BM_RemoveTags(benchmark::State& state, const char* replacement) {
  // ASCII text with a tag of 3 to 10 bytes after every few words.
  std::string text = Narrow(Input("ascii"));
  for (size_t i = 40; i + 12 < text.size(); i += 60) text.replace(i, 4, i % 120 ? "<b>" : "</em>");
  Measure(state, text.size(), [&] { benchmark::DoNotOptimize(RemoveTags(text, replacement)); });
}

BENCHMARK_CAPTURE(BM_HtmlNoChangeScan, ascii, "ascii");
BENCHMARK_CAPTURE(BM_EntityLookupIndex, cyrillic, "cyrillic");
BENCHMARK_CAPTURE(BM_EntityLookupWalk, cyrillic, "cyrillic");
BENCHMARK_CAPTURE(BM_MarkupReady, ascii, "ascii");
BENCHMARK_CAPTURE(BM_RemoveTags, no_replacement, "");
BENCHMARK_CAPTURE(BM_RemoveTags, replacement, "*");

}  // namespace


// The markup jobs in the instrument's rows, timed as the methods do them:
// UTF-8 in and UTF-8 out. Encoding rows run the UTF-8 kernels on the input;
// decoding rows decode the UTF-8 input to code points, run the kernel and
// write the result back as UTF-8; each buffer allocated per call as the peers
// allocate theirs. The peers are
// GLib's escaper for encoding and libxml2's HTML and XML parsers (the decoded
// text as their SAX interface hands it to a user) for decoding. Decoding rows
// read HTML-encoded text: the five markup characters and every code point
// above U+007F as references, all of which XML reads too.
#ifdef QZT_HAVE_GLIB
#include <glib.h>
#endif
#ifdef QZT_HAVE_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#endif
#include "bench/bench_common.h"

namespace qztbench {
namespace {

// GLib's escaper keeps code points above U+007F as they are where HTML
// encoding writes references, and writes the apostrophe as "&apos;" where
// both encodings write "&#39;": outputs compare as the text they read as once
// their references are decoded.
[[maybe_unused]] std::string ReferencesDecoded(std::string_view text) { return Utf8(DecodeCharacterReferencesPlain(CodePoints(text))); }

// One call of a code-point kernel as the method makes it: UTF-8 decoded into
// a buffer by the plugin's decoder, the kernel's output, and UTF-8 again,
// written over the code points as the method writes it.
Buffer CodePointsOf(const std::string& in, size_t* n) {
  Buffer points = NewBuffer(4 * in.size());
  *n = Utf8ToUtf32(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                   reinterpret_cast<char32_t*>(points.bytes.get()));
  return points;
}
template <typename Kernel>
Buffer CodePointOutputCall(const std::string& in, size_t (*room)(const char32_t*, size_t), Kernel kernel) {
  size_t n = 0;
  const Buffer points = CodePointsOf(in, &n);
  const auto* text = reinterpret_cast<const char32_t*>(points.bytes.get());
  Buffer out = NewBuffer(4 * room(text, n));
  auto* written = reinterpret_cast<char32_t*>(out.bytes.get());
  const size_t m = kernel(text, n, written);
  out.size = Utf32ToUtf8(written, m, reinterpret_cast<char*>(written));
  return out;
}

#ifdef QZT_HAVE_LIBXML2
void AppendText(void* text, const xmlChar* bytes, int n) {
  static_cast<std::string*>(text)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}
void Quiet(void*, const char*, ...) {}

// The text libxml2's parser reports for a document: the HTML parser reads the
// input as it stands, the XML parser inside one root element.
std::string LibxmlText(const std::string& in, bool html) {
  xmlSAXHandler sax{};
  sax.characters = AppendText;
  sax.ignorableWhitespace = AppendText;
  sax.warning = Quiet;
  sax.error = Quiet;
  std::string text;
  if (html) {
    htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, &text, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    htmlParseChunk(ctxt, in.data(), static_cast<int>(in.size()), 0);
    htmlParseChunk(ctxt, nullptr, 0, 1);
    htmlFreeParserCtxt(ctxt);
  } else {
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &text, "<r>", 3, nullptr);
    xmlParseChunk(ctxt, in.data(), static_cast<int>(in.size()), 0);
    xmlParseChunk(ctxt, "</r>", 4, 1);
    xmlFreeParserCtxt(ctxt);
  }
  return text;
}
#endif

// A registered method through the host on a UTF-8 string.
void MethodRow(const std::string& job, const std::string& name, nlohmann::json argForms,
               std::initializer_list<std::string> inputs, std::function<REALstring(void*, REALstring)> call) {
  AddMethodRows(
      job, name, argForms, inputs,
      [](HostMethods& methods, const std::string& in) { return MethodArgs{methods.NewString(in, enc::kUTF8)}; },
      [call](void* f, const MethodArgs& a, const std::string&) { return call(f, a[0]); });
}

// A decoder writes at most one code point per code point it reads.
size_t SameRoom(const char32_t*, size_t n) { return n; }

// One call of a UTF-8 kernel as the method makes it: the room (the count
// pass, or for HTML's short texts the worst case), the encoding, and for a
// text with nothing to change a copy of it as the method's argument.
Buffer Utf8OutputCall(const std::string& in, uint64_t room, size_t (*kernel)(const char*, size_t, int64_t, char*),
                      bool (*needs)(std::string_view) = nullptr) {
  if (needs && !needs(in)) {
    Buffer same = NewBuffer(in.size());
    std::memcpy(same.bytes.get(), in.data(), in.size());
    same.size = in.size();
    return same;
  }
  Buffer out = NewBuffer(static_cast<size_t>(room));
  out.size = kernel(in.data(), in.size(), 0, reinterpret_cast<char*>(out.bytes.get()));
  return out;
}

void Register() {
  const auto htmlInputs = {std::string("markup"), std::string("cjk"), std::string("mixed")};
  SetReference("html_encode", [](const std::string& in) { return HtmlEncode(CodePoints(in), 0); });
  for (bool plain : {false, true}) {
    const auto run = plain ? kHtmlEncodeUtf8Paths.Plain().run : HtmlEncodeUtf8Into;
    AddRows("html_encode", plain ? "scalar" : "kernel", htmlInputs, [run](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] { return Utf8OutputCall(in, HtmlEncodeUtf8Room(in.data(), in.size(), 0), run); });
    });
  }
  MethodRow("html_encode", "EncodingToHTMLQZT", {"", 0}, htmlInputs,
            [](void* f, REALstring s) { return CallRow<REALstring>(f, s, int64_t{0}); });

  const auto xmlInputs = {std::string("markup"), std::string("cjk"), std::string("mixed")};
  SetReference("xml_encode", [](const std::string& in) { return Utf8(XmlEncode(CodePoints(in), 0)); });
  for (bool plain : {false, true}) {
    const auto run = plain ? kXmlEncodeUtf8Paths.Plain().run : XmlEncodeUtf8Into;
    AddRows("xml_encode", plain ? "scalar" : "kernel", xmlInputs, [run](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] {
        return Utf8OutputCall(in, XmlUtf8EncodedLength(in.data(), in.size(), 0) + kXmlEncodeUtf8Slack, run,
                              NeedsXmlEncoding);
      });
    });
  }
  MethodRow("xml_encode", "EncodingToXMLQZT", {"", 0}, xmlInputs,
            [](void* f, REALstring s) { return CallRow<REALstring>(f, s, int64_t{0}); });

#ifdef QZT_HAVE_GLIB
  for (const auto& [job, canon] : {std::pair<std::string, Canon>{"html_encode", ReferencesDecoded},
                                   std::pair<std::string, Canon>{"xml_encode", ReferencesDecoded}}) {
    AddRows(job, "g_markup_escape_text", job == "html_encode" ? htmlInputs : xmlInputs,
            [canon](benchmark::State& state, const std::string& in) {
              CheckedLoop(
                  state, [&] { return Owned(g_markup_escape_text(in.data(), static_cast<gssize>(in.size())), g_free); },
                  canon);
            });
  }
#endif

  const auto decodeInputs = {std::string("markup.html"), std::string("cjk.html")};
  for (const char* job : {"html_decode", "xml_decode"}) {
    const bool html = std::string(job) == "html_decode";
    SetReference(job, [](const std::string& in) { return Utf8(DecodeCharacterReferencesPlain(CodePoints(in))); });
    AddRows(job, "kernel", decodeInputs, [](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] {
        return CodePointOutputCall(in, SameRoom, [](const char32_t* text, size_t n, char32_t* out) {
          return DecodeCharacterReferencesInto(text, n, out);
        });
      });
    });
    AddRows(job, "scalar", decodeInputs, [](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] { return Utf8(DecodeCharacterReferencesPlain(CodePoints(in))); });
    });
    MethodRow(job, html ? "DecodingFromHTMLQZT" : "DecodingFromXMLQZT", {""}, decodeInputs,
              [](void* f, REALstring s) { return CallRow<REALstring>(f, s); });
#ifdef QZT_HAVE_LIBXML2
    AddRows(job, html ? "libxml2_html_parser" : "libxml2_xml_parser", decodeInputs,
            [html](benchmark::State& state, const std::string& in) {
              CheckedLoop(state, [&] { return LibxmlText(in, html); });
            });
#endif
  }
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
