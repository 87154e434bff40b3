// Doubles as text: plain positional notation with a budget of about 15
// significant digits, and exponent notation with a chosen number of digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzt {

// Room for every text either formatter writes, with its terminating zero.
constexpr size_t kNumberTextCapacity = 500;

// Writes d in positional notation (never an exponent) into out and returns the
// length. About 15 significant digits are kept, correctly rounded; trailing
// zeros are trimmed down to one ("1.50", "1.0", "0.0"); an integer part of 15
// or more characters other than "0" (a minus sign counts) drops the fraction
// without rounding. Infinities and NaN give "inf", "-inf" and "nan".
// Example: 1.0 / 3 gives "0.333333333333333"; 0.7 gives "0.70".
size_t FormatPlain(double d, char (&out)[kNumberTextCapacity]);

// Writes d in exponent notation with `digits` digits after the point into out
// and returns the length, at most 498 characters (longer text is cut). A
// negative count counts as 0.
// Example: (1234.5678, 2) gives "1.23e+03".
size_t FormatScientific(double d, int64_t digits, char (&out)[kNumberTextCapacity]);

}  // namespace qzt
