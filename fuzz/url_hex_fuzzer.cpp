// URL and hexadecimal encoding: the kernels on exact-size buffers (so a read
// or write past either end is caught), round trips, every path against the
// plain one, and the registered methods
// through the host with the input's bytes under any encoding tag.
#include <string>
#include <vector>

#include "encodings/hex.h"
#include "encodings/url.h"
#include "fuzz/fuzz_host.h"

using namespace qzt;

namespace {

using fuzzhost::Check;
using fuzzhost::json;

bool IsUnreserved(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '!' || b == '*' ||
         b == '-' || b == '.' || b == '@' || b == '_';
}
bool IsUpperHexDigit(uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F'); }

void Kernels(const std::vector<uint8_t>& in, int64_t options) {
  const size_t n = in.size();
  // Encoding: only unreserved bytes, "+" and "%XX" come out, and decoding
  // with the matching "+" rule gives the input back.
  std::vector<uint8_t> encoded(3 * n + 1);
  const size_t m = UrlEncode(in.data(), n, options, encoded.data());
  Check(m <= 3 * n, "URL encoding longer than 3 bytes per byte");
  for (size_t i = 0; i < m; ++i) {
    const uint8_t c = encoded[i];
    if (c == '%') {
      Check(i + 2 < m && IsUpperHexDigit(encoded[i + 1]) && IsUpperHexDigit(encoded[i + 2]), "bad escape");
      i += 2;
    } else {
      Check(IsUnreserved(c) || c == '+', "a reserved byte left unescaped");
    }
  }
  if ((options & 3) <= 1) {
    std::vector<uint8_t> exact(encoded.begin(), encoded.begin() + static_cast<long>(m)), back(m);
    const size_t k = UrlDecode(exact.data(), m, (options & 3) == 1, back.data());
    Check(std::vector<uint8_t>(back.begin(), back.begin() + static_cast<long>(k)) == in, "URL round trip");
  }
  // Decoding any bytes stays within an output of the input's size.
  std::vector<uint8_t> decoded(n);
  Check(UrlDecode(in.data(), n, options & 1, decoded.data()) <= n, "URL decoding longer than its input");

  std::vector<uint8_t> hex(2 * n), bytes(n);
  HexEncode(in.data(), n, hex.data());
  for (uint8_t c : hex) Check(IsUpperHexDigit(c), "hex encoding wrote a non-digit");
  HexDecode(hex.data(), hex.size(), bytes.data());
  Check(bytes == in, "hex round trip");
  std::vector<uint8_t> half(n / 2);
  HexDecode(in.data(), n, half.data());
}

// Every path this processor runs writes the plain path's bytes, each into a
// buffer of exactly the room the kernel is promised.
template <typename Fn, typename Run>
void PathsAgree(const KernelPaths<Fn>& kernel, size_t room, Run run) {
  std::vector<uint8_t> want(room);
  want.resize(run(kernel.Plain().run, want.data()));
  for (const auto& path : fuzzhost::RunnablePaths(kernel)) {
    std::vector<uint8_t> got(room);
    got.resize(run(path.run, got.data()));
    Check(got == want, std::string(kernel.kernel()) + ": path " + path.name + " differs from the plain path");
  }
}

void EveryPath(const std::vector<uint8_t>& in, int64_t options) {
  const uint8_t* p = in.data();
  const size_t n = in.size();
  PathsAgree(kUrlEncodePaths, static_cast<size_t>(UrlEncodedLength(p, n, options)) + kUrlEncodeSpare,
             [&](UrlEncodeFn* f, uint8_t* out) { return f(p, n, options, out); });
  PathsAgree(kUrlDecodePaths, n, [&](UrlDecodeFn* f, uint8_t* out) { return f(p, n, options & 1, out); });
  PathsAgree(kHexEncodePaths, 2 * n, [&](HexFn* f, uint8_t* out) {
    f(p, n, out);
    return 2 * n;
  });
  PathsAgree(kHexDecodePaths, n / 2, [&](HexFn* f, uint8_t* out) {
    f(p, n, out);
    return n / 2;
  });
}

void Methods(const std::string& bytes, const char* encoding, int64_t options) {
  // The host holds exactly these bytes under the tag; both methods work on
  // the bytes, so every tag must give them back.
  const json s = fuzzhost::StringArg(bytes, encoding);
  for (int64_t o : {int64_t{0}, int64_t{1}}) {
    const json encoded = fuzzhost::Call("EncodingToURLQZT", json::array({s, o}));
    const json back = fuzzhost::Call(
        "DecodingFromURLQZT", json::array({fuzzhost::StringArg(fuzzhost::ResultBytes(encoded), "ascii"), o}));
    Check(fuzzhost::ResultBytes(back) == bytes, "URL round trip through the host", {{"in", s}, {"options", o}});
  }
  Check(fuzzhost::Call("EncodingToURLQZT", json::array({s}))["result"] ==
            fuzzhost::Call("EncodingToURLQZT", json::array({s, 0}))["result"],
        "EncodingToURLQZT(s) differs from options 0", s);
  fuzzhost::Call("EncodingToURLQZT", json::array({s, options}));
  fuzzhost::Call("DecodingFromURLQZT", json::array({s, options}));
  Check(fuzzhost::Call("DecodingFromURLQZT", json::array({s}))["result"] ==
            fuzzhost::Call("DecodingFromURLQZT", json::array({s, 0}))["result"],
        "DecodingFromURLQZT(s) differs from options 0", s);

  const json hex = fuzzhost::Call("EncodingToHexQZT", json::array({s}));
  const json unhex =
      fuzzhost::Call("DecodingFromHexQZT", json::array({fuzzhost::StringArg(fuzzhost::ResultBytes(hex), "ascii")}));
  Check(fuzzhost::ResultBytes(unhex) == bytes, "hex round trip through the host", s);
  fuzzhost::Call("DecodingFromHexQZT", json::array({s}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int64_t options = fuzzhost::DrawInteger(in);
  const char* encoding = fuzzhost::kEncodings[in.ConsumeIntegral<uint8_t>() % std::size(fuzzhost::kEncodings)];
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const std::vector<uint8_t> input(bytes.begin(), bytes.end());
  Kernels(input, options);
  EveryPath(input, options);
  Methods(bytes, encoding, options);
  return 0;
}
