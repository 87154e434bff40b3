// Plain references for the string distances, shared by the kernel tests and
// the method tests: the full edit-distance matrix, the textbook Jaro-Winkler
// walk, and random texts to run them on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/utf8_append.h"

// The whole (nb + 1) x (na + 1) matrix of the optimal-string-alignment
// distance, columns over a and rows over b.
inline uint64_t FullMatrixDistance(const std::u32string& a, const std::u32string& b) {
  const size_t na = a.size(), nb = b.size();
  std::vector<std::vector<uint64_t>> d(nb + 1, std::vector<uint64_t>(na + 1));
  for (size_t i = 0; i <= na; ++i) d[0][i] = i;
  for (size_t j = 0; j <= nb; ++j) d[j][0] = j;
  for (size_t i = 1; i <= na; ++i) {
    for (size_t j = 1; j <= nb; ++j) {
      const uint64_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[j][i] = std::min({d[j - 1][i] + 1, d[j][i - 1] + 1, d[j - 1][i - 1] + cost});
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[j][i] = std::min(d[j][i], d[j - 2][i - 2] + cost);
    }
  }
  return d[nb][na];
}

inline double PlainEditDistance(const std::u32string& a, const std::u32string& b) {
  const uint64_t d = FullMatrixDistance(a, b);
  if (d == 0) return 0.0;
  if (a.empty() || b.empty()) return 1.0;
  return 1.0 / (double(std::min(a.size(), b.size())) / double(d));
}

inline double PlainJaroWinklerDistance(const std::u32string& a, const std::u32string& b) {
  const int na = int(a.size()), nb = int(b.size());
  if (na == 0) return nb == 0 ? 0.0 : 1.0;
  if (nb == 0) return 1.0;
  const int window = std::max(std::max(na, nb) / 2 - 1, 0);
  std::vector<bool> inA(na), inB(nb);
  int m = 0;
  for (int i = 0; i < na; ++i) {
    for (int j = std::max(i - window, 0); j < std::min(i + window + 1, nb); ++j) {
      if (!inB[j] && a[i] == b[j]) {
        inA[i] = inB[j] = true;
        ++m;
        break;
      }
    }
  }
  if (m == 0) return 1.0;
  std::u32string matchedA, matchedB;
  for (int i = 0; i < na; ++i)
    if (inA[i]) matchedA += a[i];
  for (int j = 0; j < nb; ++j)
    if (inB[j]) matchedB += b[j];
  int t = 0;
  for (int k = 0; k < m; ++k) t += matchedA[k] != matchedB[k];
  const double jaro = ((m - t / 2) / double(m) + (double(m) / nb + double(m) / na)) / 3.0;
  if (!(jaro > 0.7) || a[0] != b[0]) return 1.0 - jaro;
  int prefix = 0;
  while (prefix < std::min({na, nb, 4}) && a[prefix] == b[prefix]) ++prefix;
  return 1.0 - (jaro + (1.0 - jaro) * (prefix * 0.1));
}

inline std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

// Few distinct code points, so that random strings share many of them; some
// outside Latin-1 and one outside the Basic Multilingual Plane.
inline std::u32string RandomText(std::mt19937& rng, size_t maxLength, bool latin1Only) {
  static const char32_t wide[] = {U'a', U'b', U'c', U'd', 0xE9, 0xDF, 0x4E2D, 0x1F600, 0x10FFFF};
  static const char32_t narrow[] = {U'a', U'b', U'c', U'd', 0xE9, 0xDF, 0xFF};
  std::u32string s(rng() % (maxLength + 1), U' ');
  for (auto& c : s) c = latin1Only ? narrow[rng() % std::size(narrow)] : wide[rng() % std::size(wide)];
  return s;
}
