// String distances on code points: Jaro-Winkler and a normalised edit distance
// (optimal string alignment: insertions, deletions, substitutions and swaps of
// two adjacent code points, no substring edited twice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// 1 - Jaro-Winkler similarity: 0.0 for equal strings, 1.0 for nothing in
// common, also when exactly one string is empty; two empty strings give 0.0.
// Half the transposition count is rounded down; the prefix boost (up to four
// code points, scale 0.1) applies only above a similarity of 0.7.
// matchedA and matchedB are zero-filled and hold a.size() and b.size() bytes.
// index, when not null, holds JaroWinklerIndexBytes(b.size()) > 0
// bytes (any content) and makes matching in long strings take about
// n log n steps instead of n times the window; the result is the same.
// Example: "MARTHA" and "MARHTA" give 0.0388888...
double JaroWinklerDistance(std::u32string_view a, std::u32string_view b, uint8_t* matchedA, uint8_t* matchedB,
                           uint64_t* index);

// Bytes of the index for a b of nb code points (12 per code point), or 0 when
// b is too long for it. Strings shorter than kJaroWinklerIndexFrom code points
// search their small windows faster than they sort.
size_t JaroWinklerIndexBytes(size_t nb);
constexpr size_t kJaroWinklerIndexFrom = 64;

// Bytes of working memory that EditDistance needs: for every 64 code points
// of the shorter string, a small table of where each code point occurs and
// four state words (about 33 bytes per code point).
size_t EditDistanceWorkBytes(size_t na, size_t nb);

// The optimal-string-alignment distance of a and b, 64 cells of a matrix
// column at a time; work holds EditDistanceWorkBytes(a.size(), b.size())
// bytes, any content, aligned for 8-byte words.
// Example: "ca" and "abc" give 3 (a swapped pair is not edited again).
uint64_t EditDistance(std::u32string_view a, std::u32string_view b, void* work);

// The same distance by the plain recurrence, one cell at a time, over three
// rows of the shorter string; work holds EditDistanceRowsCells(a.size(),
// b.size()) cells, any content. The reference for EditDistance.
size_t EditDistanceRowsCells(size_t na, size_t nb);
uint64_t EditDistanceRows(std::u32string_view a, std::u32string_view b, uint64_t* work);

// The edit distance divided by the length of the shorter string, so results
// above 1.0 occur; 1.0 when either string is empty.
// Example: "kitten" and "sitting" give 0.5.
double NormalisedEditDistance(size_t na, size_t nb, uint64_t distance);
