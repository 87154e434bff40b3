// The plain and exponent forms of a double as the kernels write them, for the
// kernel tests and for the method tests to compare the host's answers with.
#pragma once

#include <gtest/gtest.h>
#include <cstdint>
#include <string>

#include "bytes/number_format.h"

namespace qzt {

inline std::string Plain(double d) {
  char out[kNumberTextCapacity];
  const size_t n = FormatPlain(d, out);
  EXPECT_EQ(out[n], '\0');
  return std::string(out, n);
}

inline std::string Scientific(double d, int64_t digits) {
  char out[kNumberTextCapacity];
  const size_t n = FormatScientific(d, digits, out);
  EXPECT_EQ(out[n], '\0');
  return std::string(out, n);
}

}  // namespace qzt
