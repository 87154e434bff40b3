// URL and hexadecimal encoding: the kernels, the registered methods through
// the host, libcurl and GLib, and a plain table-driven hex loop. Every row
// allocates its output per call, as the peers do.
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

using namespace qzt;

namespace qztbench {
namespace {

// The textbook hex loops every user could write: a table of digit pairs to
// encode, a table of digit values to decode.
struct HexTables {
  // Each entry holds the two uppercase digit characters of one byte in memory order, so a two-byte
  // copy writes them in reading order: byte 0x3C gives '3' then 'C'.
  std::array<uint16_t, 256> pairs;
  // Zero-initialized, so any character that is not a hex digit decodes as digit 0 rather than
  // failing.
  std::array<uint8_t, 256> values{};
  HexTables() {
    static const char* kDigits = "0123456789ABCDEF";
    for (unsigned b = 0; b < 256; ++b) {
      const char pair[2] = {kDigits[b >> 4], kDigits[b & 15]};
      // Copying the two chars, rather than building the uint16_t by shifts, keeps the digit order
      // the same whatever the machine's byte order.
      std::memcpy(&pairs[b], pair, 2);
    }
    for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<uint8_t>(c);
    // Both letter cases map to 10 to 15, so decoding accepts "af" and "AF" alike.
    for (int c = 0; c < 6; ++c) values['A' + c] = values['a' + c] = static_cast<uint8_t>(10 + c);
  }
};
// Defined before `registered` in this file, so it is built before Register runs and before any
// reference or row uses it.
const HexTables kHexTables;

// out must hold 2n bytes; no terminator is written.
void TableHexEncode(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, &kHexTables.pairs[in[i]], 2);
}

// Reads digit pairs; an odd trailing character is ignored, so 5 input chars give 2 bytes.
void TableHexDecode(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t k = 0; k < n / 2; ++k)
    out[k] = static_cast<uint8_t>(kHexTables.values[in[2 * k]] << 4 | kHexTables.values[in[2 * k + 1]]);
}

// A kernel's output in a buffer allocated for this call.
Buffer KernelOutput(size_t room, const std::function<size_t(uint8_t*)>& kernel) {
  // The allocation happens inside the timed call, so each iteration pays for its own output buffer
  // as the peers do.
  Buffer out = NewBuffer(room);
  // The kernel returns the byte count it wrote, which becomes the buffer's size; room must already
  // cover that count.
  out.size = kernel(out.bytes.get());
  return out;
}
std::string KernelString(size_t room, const std::function<size_t(uint8_t*)>& kernel) {
  // Copies the buffer into a std::string, the form SetReference's outputs are compared in.
  return std::string(View(KernelOutput(room, kernel)));
}

// Percent-encodings compare as the bytes they decode to: peers leave other
// bytes plain ("-._~" for libcurl) and write other digit cases, and every
// such encoding of the input decodes to the input.
[[maybe_unused]] std::string PercentDecoded(std::string_view encoded) {
  // Decoding never grows the text, so the encoded length is enough room; the resize then trims to
  // the decoded length.
  std::string out(encoded.size(), '\0');
  out.resize(UrlDecode(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size(), false,
                       reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

// A string method on one input through the host: `argForms` picks the row,
// `call` calls its function with the prepared string.
void MethodRow(const std::string& job, const std::string& name, nlohmann::json argForms,
               std::initializer_list<std::string> inputs, uint32_t encoding,
               std::function<REALstring(void*, REALstring)> call) {
  // The input is made into a host string tagged with `encoding`, and `call` receives that one
  // string.
  AddMethodRows(
      job, name, argForms, inputs,
      [encoding](HostMethods& methods, const std::string& in) { return MethodArgs{methods.NewString(in, encoding)}; },
      [call](void* function, const MethodArgs& values, const std::string&) { return call(function, values[0]); });
}

// Rows writing into a buffer of `room(size)` bytes allocated per call.
using Room = size_t (*)(size_t);
// Room is computed from each input's size on every call, so sizing and allocating are part of the
// measured cost.
void BufferRows(const std::string& job, const std::string& impl, std::initializer_list<std::string> inputs, Room room,
                size_t (*kernel)(const uint8_t*, size_t, uint8_t*)) {
  AddRows(job, impl, inputs, [room, kernel](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return KernelOutput(room(in.size()), [&](uint8_t* o) { return kernel(Bytes(in), in.size(), o); }); });
  });
}

// Worst case three bytes per input byte ("%XX"), plus 10 spare: 100 bytes get 310.
size_t UrlEncodeRoom(size_t n) { return 3 * n + 10; }
// A decoder writes at most one byte per byte it reads.
size_t SameRoom(size_t n) { return n; }
size_t HexEncodeRoom(size_t n) { return 2 * n; }
// Rounds down, matching the decoders that drop an odd last digit.
size_t HexDecodeRoom(size_t n) { return n / 2; }

void Register() {
  // --- URL encoding ------------------------------------------------------------
  const auto urlEncodeInputs = {std::string("english"), std::string("mixed"), std::string("binary")};
  // The scalar encoder's output is the expected answer every url_encode row is checked against.
  SetReference("url_encode", [](const std::string& in) {
    return KernelString(UrlEncodeRoom(in.size()), [&](uint8_t* o) { return UrlEncodeScalar(Bytes(in), in.size(), 0, o); });
  });
  BufferRows("url_encode", "kernel", urlEncodeInputs, UrlEncodeRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return UrlEncode(in, n, 0, out); });
  BufferRows("url_encode", "scalar", urlEncodeInputs, UrlEncodeRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return UrlEncodeScalar(in, n, 0, out); });
  MethodRow("url_encode", "EncodingToURLQZT", {"", 0}, urlEncodeInputs, enc::kUTF8,
            [](void* f, REALstring s) { return CallRow<REALstring>(f, s, int64_t{0}); });
#ifdef QZT_HAVE_CURL
  // One curl handle per row, made outside the timed loop and reused by every iteration.
  AddRows("url_encode", "curl_easy_escape", urlEncodeInputs, [](benchmark::State& state, const std::string& in) {
    CURL* curl = curl_easy_init();
    // libcurl leaves "-._~" plain, so its output is compared after decoding rather than byte for
    // byte.
    CheckedLoop(
        state, [&] { return Owned(curl_easy_escape(curl, in.data(), static_cast<int>(in.size())), curl_free); },
        PercentDecoded);
    curl_easy_cleanup(curl);
  });
#endif
#ifdef QZT_HAVE_GLIB
  // Text only: the escaper takes a NUL-terminated string.
  AddRows("url_encode", "g_uri_escape_string", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    // c_str() stops at the first NUL byte, which is why binary input is left out of this row.
    CheckedLoop(
        state, [&] { return Owned(g_uri_escape_string(in.c_str(), nullptr, FALSE), g_free); }, PercentDecoded);
  });
#endif

  // --- URL decoding ------------------------------------------------------------
  const auto urlDecodeInputs = {std::string("english.url"), std::string("mixed.url")};
  SetReference("url_decode", [](const std::string& in) {
    return KernelString(in.size(), [&](uint8_t* o) { return UrlDecodeScalar(Bytes(in), in.size(), false, o); });
  });
  BufferRows("url_decode", "kernel", urlDecodeInputs, SameRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return UrlDecode(in, n, false, out); });
  BufferRows("url_decode", "scalar", urlDecodeInputs, SameRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return UrlDecodeScalar(in, n, false, out); });
  // Encoded URL text is plain ASCII, and the string is tagged as such.
  MethodRow("url_decode", "DecodingFromURLQZT", {"", 0}, urlDecodeInputs, enc::kASCII,
            [](void* f, REALstring s) { return CallRow<REALstring>(f, s, int64_t{0}); });
#ifdef QZT_HAVE_CURL
  AddRows("url_decode", "curl_easy_unescape", urlDecodeInputs, [](benchmark::State& state, const std::string& in) {
    CURL* curl = curl_easy_init();
    CheckedLoop(state, [&] {
      int length = 0;
      char* out = curl_easy_unescape(curl, in.data(), static_cast<int>(in.size()), &length);
      // The decoded length is taken from libcurl, since decoded bytes may include NULs that would
      // cut a strlen short.
      return Owned(out, curl_free, static_cast<size_t>(length));
    });
    curl_easy_cleanup(curl);
  });
#endif
#ifdef QZT_HAVE_GLIB
  AddRows("url_decode", "g_uri_unescape_segment", urlDecodeInputs, [](benchmark::State& state, const std::string& in) {
    // Passing an end pointer bounds the segment by size instead of by a terminator.
    CheckedLoop(state, [&] { return Owned(g_uri_unescape_segment(in.data(), in.data() + in.size(), nullptr), g_free); });
  });
#endif

  // --- Hexadecimal -------------------------------------------------------------
  const auto hexEncodeInputs = {std::string("binary"), std::string("english")};
  SetReference("hex_encode", [](const std::string& in) {
    // TableHexEncode returns nothing, so the comma operator hands back the 2n bytes it wrote as
    // the length.
    return KernelString(2 * in.size(), [&](uint8_t* o) { return TableHexEncode(Bytes(in), in.size(), o), 2 * in.size(); });
  });
  BufferRows("hex_encode", "kernel", hexEncodeInputs, HexEncodeRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return HexEncode(in, n, out), 2 * n; });
  BufferRows("hex_encode", "table_loop", hexEncodeInputs, HexEncodeRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return TableHexEncode(in, n, out), 2 * n; });
  // The hex method's input is tagged with no text encoding, since hex encoding works on raw bytes,
  // including binary input.
  MethodRow("hex_encode", "EncodingToHexQZT", {""}, hexEncodeInputs, enc::kUnknown,
            [](void* f, REALstring s) { return CallRow<REALstring>(f, s); });

  // Only the hex form of the binary input is decoded.
  const auto hexDecodeInputs = {std::string("binary.hex")};
  SetReference("hex_decode", [](const std::string& in) {
    // The table loop's output is the expected answer that the kernel and the method are checked
    // against.
    return KernelString(in.size() / 2, [&](uint8_t* o) { return TableHexDecode(Bytes(in), in.size(), o), in.size() / 2; });
  });
  BufferRows("hex_decode", "kernel", hexDecodeInputs, HexDecodeRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return HexDecode(in, n, out), n / 2; });
  BufferRows("hex_decode", "table_loop", hexDecodeInputs, HexDecodeRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return TableHexDecode(in, n, out), n / 2; });
  MethodRow("hex_decode", "DecodingFromHexQZT", {""}, hexDecodeInputs, enc::kASCII,
            [](void* f, REALstring s) { return CallRow<REALstring>(f, s); });
}

// Runs Register during static initialization, so all rows exist before the benchmark main starts.
const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
