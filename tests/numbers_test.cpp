// Number formatting: the plain and exponent forms through the host, under
// any process locale.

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

#include "tests/harness.h"
#include "tests/hex_of.h"
#include "tests/kernels/numbers_shared.h"

using namespace qzt;

namespace {


// Sets a process locale for the life of the object and puts "C" back after.
class ProcessLocale {
 public:
  // setlocale returns null when the named locale is not available, so set_ records whether the
  // switch happened; the destructor puts "C" back either way.
  explicit ProcessLocale(const char* name) : set_(std::setlocale(LC_ALL, name) != nullptr) {}
  ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
  bool set() const { return set_; }

 private:
  bool set_;
};

// A host program usually runs under its user's locale, whose decimal
// separator may be a comma. The text never changes with it.
TEST(NumbersMethods, TextIsTheSameUnderAnyProcessLocale) {
  struct Expected {
    json args;
    std::string plain, scientific;
  };
  // The expected texts are made before any comma locale is set, so every later result is compared
  // against text written under the starting locale.
  std::vector<Expected> expected;
  for (double d : {0.7, 1.5, -1234.5678, 1.0 / 3, 1e20, 1e-7, 5e-324, 111111111111111.0}) {
    expected.push_back({json::array({d}), Plain(d), Scientific(d, 3)});
    // The reference texts must hold no comma, or matching them under a comma locale would prove
    // nothing.
    EXPECT_EQ(expected.back().plain.find(','), std::string::npos);
  }
  for (const char* name : DecimalCommaLocales()) {
    SCOPED_TRACE(name);
    ProcessLocale locale(name);
    // A missing locale fails the test rather than skipping it, so a run cannot pass without a
    // comma locale having been tried.
    ASSERT_TRUE(locale.set()) << "the locale " << name
                              << " is not installed here (Debian: apt-get install locales-all); the test "
                                 "cannot show that the text ignores it";
    // This probe shows the C library's own formatting now follows the locale, writing 1.5 as
    // "1,5", so any comma-free result below comes from the host's code and not from an unchanged
    // locale.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale " << name << " does not write a decimal comma";
    for (const auto& e : expected) {
      SCOPED_TRACE(e.args.dump());
      const double d = e.args[0].get<double>();
      EXPECT_EQ(Plain(d), e.plain);
      EXPECT_EQ(Scientific(d, 3), e.scientific);
      const json str = Call("StrQZT", e.args);
      EXPECT_EQ(ResultHex(str), HexOf(e.plain));
      // The digit count 3 matches the Scientific(d, 3) reference above.
      const json sci = Call("ScientificStrQZT", {d, 3});
      EXPECT_EQ(ResultHex(sci), HexOf(e.scientific));
    }
  }
}

TEST(NumbersMethods, AsciiTextThroughTheHost) {
  const struct {
    const char* name;
    json args;
    std::string text;
  } cases[] = {
      {"StrQZT", {0.7}, "0.70"},
      {"StrQZT", {1.0 / 3}, "0.333333333333333"},
      {"StrQZT", {1e20}, "100000000000000000000.0"},
      {"StrQZT", {"-0"}, "-0.0"},
      {"StrQZT", {"inf"}, "inf"},
      {"StrQZT", {"-inf"}, "-inf"},
      {"StrQZT", {"nan"}, "nan"},
      {"ScientificStrQZT", {1234.5678, 2}, "1.23e+03"},
      {"ScientificStrQZT", {-5.0, 0}, "-5e+00"},
      {"ScientificStrQZT", {1234.5678, -3}, "1e+03"},
      {"ScientificStrQZT", {0.5, 4294967296LL + 3}, "5." + std::string(496, '0')},
  };
  // Each case must raise nothing, give exactly its text and carry the encoding code 0x600. The
  // last case's count passes 32 bits but the expected text is not what a count of 3 would give; a
  // negative count gives the same form as a count of 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    json out = Call(c.name, c.args);
    EXPECT_EQ(out["exception"], nullptr);
    EXPECT_EQ(ResultHex(out), HexOf(c.text));
    EXPECT_EQ(out["result"]["enc"], 0x600);
  }
}

TEST(NumbersMethods, AllocationFailureSweep) {
  // Short and long outputs are swept alike; the count 1000 makes the scientific text much longer
  // than the others.
  ExpectAllocationSweep("StrQZT", {0.7});
  ExpectAllocationSweep("StrQZT", {"-inf"});
  ExpectAllocationSweep("ScientificStrQZT", {1234.5678, 2});
  ExpectAllocationSweep("ScientificStrQZT", {1.0 / 3, 1000});
}

}  // namespace
