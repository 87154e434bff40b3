// ISO 8859-1 and Windows-1252: every block path of this processor against the
// plain loops on exact-size buffers (so a read or write past either end is
// caught), and decoding then encoding gives the bytes back.
#include <cstring>
#include <vector>

#include "encodings/single_byte.h"
#include "fuzz/fuzz_host.h"

using namespace qzt;

namespace {

using fuzzhost::Check;

void Kernels(const std::vector<uint8_t>& bytes, const std::vector<char16_t>& units, const SingleByteCharset& set) {
  const size_t n = bytes.size(), u = units.size();
  std::vector<uint16_t> plainDecoded(n);
  SingleByteDecodePlain(bytes.data(), n, set, plainDecoded.data());
  std::vector<uint8_t> plainEncoded(u);
  plainEncoded.resize(SingleByteEncodePlain(units.data(), u, set, plainEncoded.data()));
  for (const auto& path : fuzzhost::RunnablePaths(kSingleByteDecodePaths)) {
    std::vector<uint16_t> decoded(n);
    path.run(bytes.data(), n, set, decoded.data());
    Check(decoded == plainDecoded, std::string("a block path decodes unlike the plain loop: ") + path.name);
  }
  for (const auto& path : fuzzhost::RunnablePaths(kSingleByteEncodePaths)) {
    std::vector<uint8_t> encoded(u);
    encoded.resize(path.run(units.data(), u, set, encoded.data()));
    Check(encoded == plainEncoded, std::string("a block path encodes unlike the plain loop: ") + path.name);
  }
  // Every byte comes back, except that an undefined byte (read as U+0000)
  // comes back as 0x00.
  std::vector<uint8_t> back(n);
  back.resize(SingleByteEncode(reinterpret_cast<const char16_t*>(plainDecoded.data()), n, set, back.data()));
  std::vector<uint8_t> expected(bytes);
  for (uint8_t& b : expected) b = set.toUnicode[b] ? b : 0;
  Check(back == expected, "decoding then encoding lost or changed a byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as single-byte text, and the same bytes read as UTF-16 units.
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, 2 * units.size());
  Kernels(bytes, units, kISO8859Charset);
  Kernels(bytes, units, kCP1252Charset);
  return 0;
}
