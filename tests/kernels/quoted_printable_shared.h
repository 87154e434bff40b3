// What a quoted-printable round trip must give, for the kernel tests and the
// method tests.
#pragma once

#include <string>

// What a round trip must give: CR LF, LF CR, CR and LF each become one LF,
// pairing from the left.
inline std::string NormaliseLineBreaks(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    if (i + 1 < in.size() && (in[i + 1] == '\r' || in[i + 1] == '\n') && in[i + 1] != c) ++i;
    out += '\n';
  }
  return out;
}
