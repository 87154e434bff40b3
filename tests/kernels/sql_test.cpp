// SQL helpers: MySQL unescaping and boolean rewriting as kernels.

#include <gtest/gtest.h>

#include <string>

#include "encodings/sql.h"
#include "tests/kernels/sql_shared.h"

using namespace qzt;

namespace {

std::string RunKernel(size_t (*kernel)(const uint8_t*, size_t, uint8_t*), const std::string& in) {
  // One spare byte past the room the kernel is given: it must stay untouched.
  std::string out(in.size() + 1, '\x5A');
  const size_t n = kernel(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                          reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_LE(n, in.size());
  EXPECT_EQ(out.back(), '\x5A');
  return out.substr(0, n);
}

TEST(SqlKernel, UnescapesPairs) {
  using namespace std::string_literals;
  const TextCase cases[] = {
      {"quote", "it\\'s", "it's"},
      {"double quote, percent, underscore", "\\\"\\%\\_", "\"%_"},
      {"line feed, CR, tab, backspace", "a\\nb\\rc\\td\\be", "a\nb\rc\td\be"},
      {"two backslashes become one", "a\\\\b", "a\\b"},
      {"NUL inside the result", "a\\0b", "a\0b"s},
      {"Z is an escape, z is not", "\\Z\\z", "\x1A\\z"},
      {"unknown escape kept whole", "\\x\\N", "\\x\\N"},
      {"high byte after backslash kept", "\\\xE9", "\\\xE9"},
      {"escaped backslash before quote", "\\\\'", "\\'"},
      {"lone backslash at the end", "ab\\", "ab\\"},
      {"only a backslash", "\\", "\\"},
      {"pair consumes the escaped backslash", "\\\\\\", "\\\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunKernel(MySqlUnescape, c.in), c.want);
  }
}

TEST(SqlKernel, RewritesBooleansOutsideQuotes) {
  for (const auto& c : kBooleanCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunKernel(SqlReplaceBoolean, c.in), c.want);
  }
}

TEST(SqlKernel, NulNeitherCutsNorJoins) {
  using namespace std::string_literals;
  // NUL separates words like any control byte and is kept in the output, so
  // the WHERE clause after it survives.
  EXPECT_EQ(RunKernel(SqlReplaceBoolean, "a = true\0 WHERE b = false"s), "a = 1\0 WHERE b = 0"s);
}
}  // namespace
