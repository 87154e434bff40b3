// Number formatting through std::to_chars, which rounds correctly and, unlike
// the C library's formatter, never reads the process locale: the point is a
// "." whatever locale the host runs under. This file only decides how many
// digits to ask for and trims the text.
#include "bytes/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace qzt {

namespace {

// Digits after the point of the first formatting. Numbers below about 1e-85
// show fewer than 15 significant digits, and those below 5e-100 show as "0.0".
constexpr int kProbeDigits = 99;
// Significant digits kept by the plain form, counting those of the integer part.
constexpr size_t kDigitBudget = 15;
// Exponent notation never shows more than 498 characters.
constexpr size_t kScientificLimit = 498;
// Every double's exact decimal expansion has at most 767 significant digits,
// so asking for more only appends zeros far past the 498th character.
constexpr int64_t kMaxScientificDigits = 800;

// d with `precision` digits after the point, in positional or exponent form,
// into out[0, capacity), cut at capacity characters; the text the C library's
// "%.*f" and "%.*e" give under the C locale, "inf", "-inf", "nan" and "-nan"
// included.
size_t Formatted(double d, std::chars_format form, int precision, char* out, size_t capacity) {
  // Room for the longest text asked for here: the sign, 309 integer digits
  // or a 5-character exponent, the point and the digits after it.
  char text[kMaxScientificDigits + 320];
  std::string_view shown;
  if (std::isnan(d)) {
    // A NaN shows its sign alone. libc++ (macOS, the zig builds) also names
    // the kind of NaN ("-nan(ind)", "nan(snan)"), libstdc++ does not.
    shown = std::signbit(d) ? "-nan" : "nan";
  } else {
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, d, form, precision);
    shown = {text, r.ec == std::errc() ? static_cast<size_t>(r.ptr - text) : 0};
  }
  const size_t kept = std::min(shown.size(), capacity);
  std::memcpy(out, shown.data(), kept);
  return kept;
}

// Shortens a run of trailing zeros to a single "0"; the "n >= 4" keeps "0.0".
size_t TrimZeros(const char* s, size_t n) {
  while (n >= 4 && s[n - 1] == '0' && s[n - 2] == '0') --n;
  return n;
}

}  // namespace

size_t FormatPlain(double d, char (&out)[kNumberTextCapacity]) {
  std::memset(out, 0, sizeof out);
  size_t n = Formatted(d, std::chars_format::fixed, kProbeDigits, out, sizeof out - 1);
  n = TrimZeros(out, n);
  out[n] = 0;
  const char* point = static_cast<const char*>(std::memchr(out, '.', n));
  if (!point) return n;  // "inf", "-inf", "nan"

  const size_t pointIndex = static_cast<size_t>(point - out);
  const size_t integerDigits = static_cast<size_t>(std::count_if(out, out + pointIndex, [](char ch) { return ch != '0'; }));
  if (integerDigits >= kDigitBudget) {
    // Large numbers keep their integer part as it is and lose the fraction.
    out[pointIndex] = 0;
    return pointIndex;
  }
  // The budget counts from the first significant digit after the point (the
  // end of the text when there is none), and never reaches past the digits
  // already shown.
  size_t firstSignificant = pointIndex + 1;
  while (firstSignificant < n && out[firstSignificant] == '0') ++firstSignificant;
  const size_t lastKept = std::min(firstSignificant + kDigitBudget - 1 - integerDigits, n - 1);
  const int precision = static_cast<int>(lastKept - pointIndex);
  n = Formatted(d, std::chars_format::fixed, precision, out, sizeof out - 1);
  n = TrimZeros(out, n);
  out[n] = 0;
  return n;
}

size_t FormatScientific(double d, int64_t digits, char (&out)[kNumberTextCapacity]) {
  const int precision = static_cast<int>(std::clamp<int64_t>(digits, 0, kMaxScientificDigits));
  std::memset(out, 0, sizeof out);
  return Formatted(d, std::chars_format::scientific, precision, out, kScientificLimit);
}

}  // namespace qzt
