// The byte shuffles that pack the kept bytes of eight to the front, for the
// 16-byte decoders that drop bytes (escape signs, digits) as they go.
#pragma once

#include <array>
#include <cstdint>

namespace qzt {

// For eight bytes with keep mask m (bit k: byte k stays), the shuffle that
// moves the kept bytes to the front in order (0x80, which gives zero, after
// them), and their count.
struct Pack {
  std::array<uint8_t, 16> shuffle;
  uint8_t length;
};
inline constexpr std::array<Pack, 256> kPack = [] {
  std::array<Pack, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned pos = 0;
    for (auto& b : t[m].shuffle) b = 0x80;
    for (unsigned k = 0; k < 8; ++k)
      if (m >> k & 1) t[m].shuffle[pos++] = static_cast<uint8_t>(k);
    t[m].length = static_cast<uint8_t>(pos);
  }
  return t;
}();

}  // namespace qzt
