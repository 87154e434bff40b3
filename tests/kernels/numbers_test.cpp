// Number formatting: the plain and exponent forms as kernels.

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bytes/number_format.h"
#include "tests/kernels/numbers_shared.h"

using namespace qzt;

namespace {

TEST(NumbersKernel, PlainIsRoundedToTheDigitBudgetAndTrimmed) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double d;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {100.0, "100.0"},
      {1.5, "1.50"},
      {-1.5, "-1.50"},
      {0.1, "0.10"},
      {0.125, "0.1250"},
      {123.456, "123.4560"},
      {0.7, "0.70"},  // stored as 0.6999...; rounded, not cut
      {0.3, "0.30"},
      {0.1 + 0.2, "0.30"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 7, "0.285714285714286"},
      {3.14159, "3.141590"},
      {1e-7, "0.00000010"},
      {1e20, "100000000000000000000.0"},  // zeros of the integer part use no budget
      {111111111111111.0, "111111111111111"},  // 15 digits before the point: the fraction goes
      {12345678901234567890.0, "12345678901234567168"},
      {123456789112345.9, "123456789112345"},  // ... without rounding
      {-12345678901234.5, "-12345678901234.5"},  // the sign uses one digit of the budget
      {-123456789012345.5, "-123456789012345"},
      {1e-300, "0.0"},
      {-1e-300, "-0.0"},
      {5e-324, "0.0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "nan"},
      // Rounding may carry into the integer part.
      {9.999999999999998, "10.0"},
      {99999999999999.99, "100000000000000.0"},
      {0.09999999999999999, "0.10"},
      // Runs of equal digits stay.
      {0.11111111111111, "0.111111111111110"},
      {1.0 / 9, "0.111111111111111"},
      {0.22, "0.220"},
      {1234567.0, "1234567.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Plain(c.d), c.text);
  }
  // Below about 1e-85 fewer than 15 significant digits are shown: here the
  // 99th digit after the point is the last, rounded.
  EXPECT_EQ(Plain(1.2345678901234567e-90), "0." + std::string(89, '0') + "1234567890");
}

TEST(NumbersKernel, PlainShowsTheLargestNumbersInFull) {
  char expected[400];
  std::snprintf(expected, sizeof expected, "%.0f", DBL_MAX);
  EXPECT_EQ(Plain(DBL_MAX), expected);
  EXPECT_EQ(Plain(-DBL_MAX), std::string("-") + expected);
  EXPECT_EQ(Plain(DBL_MAX).size(), 309u);
}

TEST(NumbersKernel, ScientificTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double d;
    int64_t digits;
    const char* text;
  } cases[] = {
      {1234.5678, 2, "1.23e+03"},
      {0.000123, 3, "1.230e-04"},
      {-5.0, 0, "-5e+00"},
      {3.14159, 10, "3.1415900000e+00"},
      {0.0, 1, "0.0e+00"},
      {-0.0, 1, "-0.0e+00"},
      {1e300, 2, "1.00e+300"},
      {inf, 3, "inf"},
      {-inf, 3, "-inf"},
      {std::nan(""), 3, "nan"},
      // A negative count is 0 digits, however negative.
      {1234.5678, -3, "1e+03"},
      {1234.5678, -1, "1e+03"},
      {1234.5678, std::numeric_limits<int64_t>::min(), "1e+03"},
      {1234.5678, -4294967296LL + 3, "1e+03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.digits));
    EXPECT_EQ(Scientific(c.d, c.digits), c.text);
  }
}

// A NaN is "nan" or "-nan" by its sign bit, whatever its payload: the C++
// libraries differ there (libc++ writes "-nan(ind)" for the NaN that 0.0 / 0.0
// gives on x86-64, "nan(snan)" for a signaling one).
TEST(NumbersKernel, NanTextIsItsSignAlone) {
  const struct {
    uint64_t bits;
    const char* text;
  } cases[] = {
      {0x7FF8000000000000, "nan"},   // quiet
      {0xFFF8000000000000, "-nan"},  // quiet, negative: 0.0 / 0.0 on x86-64
      {0x7FF0000000000001, "nan"},   // signaling
      {0xFFF4000000000000, "-nan"},  // signaling, negative
      {0x7FFFFFFFFFFFFFFF, "nan"},   // every payload bit
  };
  for (const auto& c : cases) {
    double d;
    std::memcpy(&d, &c.bits, sizeof d);
    SCOPED_TRACE(testing::Message() << std::hex << c.bits);
    ASSERT_TRUE(std::isnan(d));
    EXPECT_EQ(Plain(d), c.text);
    for (int64_t digits : {int64_t{0}, int64_t{3}, int64_t{800}}) EXPECT_EQ(Scientific(d, digits), c.text);
  }
}

TEST(NumbersKernel, ScientificLongTextIsTheFirst498Characters) {
  // The reference asks the formatter for every digit and cuts afterwards.
  std::vector<char> full(6000);
  for (double d : {1.0 / 3, -2.0 / 3, 5e-324, -DBL_MAX, 1.0}) {
    for (int64_t digits : {int64_t{495}, int64_t{496}, int64_t{497}, int64_t{767}, int64_t{5000},
                           int64_t{4294967296LL + 3}, std::numeric_limits<int64_t>::max()}) {
      SCOPED_TRACE(std::to_string(d) + " " + std::to_string(digits));
      std::snprintf(full.data(), full.size(), "%.*e", int(std::min<int64_t>(digits, 5000)), d);
      const std::string expected(full.data(), std::min<size_t>(498, std::strlen(full.data())));
      EXPECT_EQ(Scientific(d, digits), expected);
    }
  }
  // A count that still fits shows the exponent.
  EXPECT_EQ(Scientific(1.0, 492), "1." + std::string(492, '0') + "e+00");
  EXPECT_EQ(Scientific(-1.0, 492), "-1." + std::string(492, '0') + "e+0");
}

// Doubles of every kind: edges, halfway cases, any bit pattern (subnormals,
// NaN of either sign), and values over the whole exponent range.
std::vector<double> SampleDoubles() {
  std::vector<double> out = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.7, 1e15, 999999999999999.9,
                             9007199254740993.0, 1e22, 1e-85, 1e-100, 5e-324, DBL_MAX, -DBL_MIN,
                             0.9999999999999999, 99999999999999.99, 111111111111111.0, 1.0 / 3,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(2043);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    out.push_back(d);
    out.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), int(rng() % 2200) - 1100));
    out.push_back(double(int64_t(rng() % 2000001) - 1000000) / 1000.0 + 0.0005);  // near halfway cases
  }
  return out;
}

// The kernels write what the C library's formatter writes under the C locale:
// the exponent form is "%.*e" cut at 498 characters, and the plain form is
// "%.*f" at the number of digits it shows (trailing zeros aside), or the
// integer part of "%.99f" when the fraction is dropped. A NaN is "nan" or
// "-nan" by its sign bit on every platform; C libraries disagree there (the
// Windows ones drop the sign), so a NaN is checked against that rule.
TEST(NumbersKernel, TextIsTheCLibrarysUnderTheCLocale) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "the test process must start in the C locale";
  std::vector<char> c(1200);
  std::mt19937 rng(7);
  for (double d : SampleDoubles()) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << d);
    const int digits = static_cast<int>(rng() % 120);
    if (std::isnan(d)) {
      const std::string nan = std::signbit(d) ? "-nan" : "nan";
      EXPECT_EQ(Scientific(d, digits), nan);
      EXPECT_EQ(Plain(d), nan);
      continue;
    }
    std::snprintf(c.data(), c.size(), "%.*e", digits, d);
    EXPECT_EQ(Scientific(d, digits), std::string(c.data()).substr(0, 498));

    const std::string plain = Plain(d);
    const size_t point = plain.find('.');
    if (!std::isfinite(d)) {
      std::snprintf(c.data(), c.size(), "%f", d);
      EXPECT_EQ(plain, c.data());
    } else if (point == std::string::npos) {
      std::snprintf(c.data(), c.size(), "%.99f", d);
      EXPECT_EQ(plain, std::string(c.data(), std::strchr(c.data(), '.')));
    } else {
      std::snprintf(c.data(), c.size(), "%.*f", static_cast<int>(plain.size() - point - 1), d);
      EXPECT_EQ(plain, c.data());
    }
  }
}
}  // namespace
