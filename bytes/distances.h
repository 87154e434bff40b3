// String distances on code points: Jaro-Winkler and a normalised edit distance
// (optimal string alignment: insertions, deletions, substitutions and swaps of
// two adjacent code points, no substring edited twice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dispatch/kernel_paths.h"

namespace qzt {

// 1 - Jaro-Winkler similarity: 0.0 for equal strings, 1.0 for nothing in
// common, also when exactly one string is empty; two empty strings give 0.0.
// Half the transposition count is rounded down; the prefix boost (up to four
// code points, scale 0.1) applies only above a similarity of 0.7.
// matchedA and matchedB are zero-filled and hold a.size() and b.size() bytes.
// index, when not null, holds JaroWinklerIndexBytes(b.size()) > 0
// bytes (any content) and makes matching in long strings take steps in
// proportion to the lengths instead of the length times the window; the
// result is the same.
// Example: "MARTHA" and "MARHTA" give 0.0388888...
double JaroWinklerDistance(std::u32string_view a, std::u32string_view b, uint8_t* matchedA, uint8_t* matchedB,
                           uint64_t* index);

// Bytes of the index for a b of nb code points (16 to 28 per code point), or
// 0 when b is too long for it. Strings shorter than kJaroWinklerIndexFrom code points
// search their small windows faster than they build the index.
size_t JaroWinklerIndexBytes(size_t nb);
constexpr size_t kJaroWinklerIndexFrom = 64;

// Bytes of working memory that EditDistance needs: a table of the shorter
// string's distinct code points and where each occurs (its match masks, per
// block of 64 code points, for every block or only those that hold it), about
// 36 bytes per code point, and a few words per 64 code points.
size_t EditDistanceWorkBytes(size_t na, size_t nb);

// The optimal-string-alignment distance of a and b, 64 cells of a matrix
// column at a time (with AVX-512, eight columns at a time where the band is
// wide enough for eight to pay), first in a narrow
// band around the diagonal and then as wide as that result, which is exact
// (or whole columns when the strings turn out unrelated); work holds
// EditDistanceWorkBytes(a.size(), b.size()) bytes, any content, aligned for
// 8-byte words.
// Example: "ca" and "abc" give 3 (a swapped pair is not edited again).
uint64_t EditDistance(std::u32string_view a, std::u32string_view b, void* work);
// The same on each path: avx512 takes eight columns at a time over bands of
// at least five 64-row blocks and one column at a time over narrower ones,
// scalar always one column. EditDistance runs the path chosen for this process; tests run each
// one this processor has.
using EditDistanceFn = uint64_t(std::u32string_view a, std::u32string_view b, void* work);
extern const KernelPaths<EditDistanceFn> kEditDistancePaths;

// The same distance by the plain recurrence, one cell at a time, over three
// rows of the shorter string; work holds EditDistanceRowsCells(a.size(),
// b.size()) cells, any content. The reference for EditDistance.
size_t EditDistanceRowsCells(size_t na, size_t nb);
uint64_t EditDistanceRows(std::u32string_view a, std::u32string_view b, uint64_t* work);

// The edit distance divided by the length of the shorter string, so results
// above 1.0 occur; 0.0 for equal strings (two empty ones too), 1.0 when only
// one of them is empty.
// Example: "kitten" and "sitting" give 0.5.
double NormalisedEditDistance(size_t na, size_t nb, uint64_t distance);

}  // namespace qzt
