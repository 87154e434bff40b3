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
// Example: "MARTHA" and "MARHTA" give 0.0388888...
double JaroWinklerDistance(std::u32string_view a, std::u32string_view b, uint8_t* matchedA, uint8_t* matchedB);

// Cells of working memory that EditDistance needs: three rows over the
// shorter string.
size_t EditDistanceCells(size_t na, size_t nb);

// The optimal-string-alignment distance of a and b; work holds
// EditDistanceCells(a.size(), b.size()) cells, any content.
// Example: "ca" and "abc" give 3 (a swap cannot be edited again).
uint64_t EditDistance(std::u32string_view a, std::u32string_view b, uint64_t* work);

// The edit distance divided by the length of the shorter string, so results
// above 1.0 occur; 1.0 when either string is empty.
// Example: "kitten" and "sitting" give 0.5.
double NormalisedEditDistance(size_t na, size_t nb, uint64_t distance);
