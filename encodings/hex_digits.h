// Hexadecimal digits shared by the encoders: the upper-case alphabet and the
// lenient digit value (every byte that is not a hex digit counts as 0).
#pragma once

#include <array>
#include <cstdint>

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

inline constexpr std::array<uint8_t, 256> kHexValue = [] {
  std::array<uint8_t, 256> v{};
  for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<uint8_t>(c - 'a' + 10);
  return v;
}();
