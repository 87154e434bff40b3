// Hexadecimal encoding: the encoder reads raw bytes, the decoder the string's
// ASCII form.
#include "encodings/hex.h"

#include <array>
#include <cstring>

#include "encodings/hex_digits.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace {
// Both digits of every byte, high first, as they lie in memory.
constexpr std::array<std::array<char, 2>, 256> kPairs = [] {
  std::array<std::array<char, 2>, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = {kHexDigits[b >> 4], kHexDigits[b & 15]};
  return t;
}();
}  // namespace

void HexEncode(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, kPairs[in[i]].data(), 2);
}

void HexDecode(const uint8_t* in, size_t n, uint8_t* out) {
  const size_t m = n / 2;
  for (size_t k = 0; k < m; ++k)
    out[k] = static_cast<uint8_t>(kHexValue[in[2 * k]] * 16 + kHexValue[in[2 * k + 1]]);
}

REALstring EncodingToHex(REALstring s) {
  if (!s) return nullptr;
  rbData input(s);
  if (input.length() <= 0) return nullptr;
  HeapBuffer<> out(2 * input.size());
  if (!out.ok()) return nullptr;
  HexEncode(input.data(), input.size(), out.data());
  return REALBuildUnicodeString(out.data(), 2 * input.length(), enc::kASCII);
}

REALstring DecodingToHex(REALstring s) {
  rbText text(s);
  if (!text.source()) return nullptr;
  const int64_t n = text.LengthASCII();
  if (n < 2) return nullptr;
  HeapBuffer<> out(static_cast<size_t>(n / 2));
  if (!out.ok()) return nullptr;
  HexDecode(reinterpret_cast<const uint8_t*>(text.GetASCII()), static_cast<size_t>(n), out.data());
  return REALBuildUnicodeString(out.data(), n / 2, enc::kUnknown);
}
