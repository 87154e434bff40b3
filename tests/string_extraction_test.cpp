// Printable-string extraction: GetStringsFromDataQZT end to end through the
// host.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness.h"

namespace {

using Strings = std::vector<std::string>;

// The elements of an array result as their byte strings.
Strings Elements(const json& out) {
  Strings got;
  for (const auto& element : out["result"]) {
    // A null element maps to an empty string so that positions still line up with the expected
    // list.
    got.push_back(element.is_null() ? "" : element["hex"].get<std::string>());
    // Only non-null elements carry an encoding to check.
    if (!element.is_null()) {
      EXPECT_EQ(element["enc"], 134217984);
    }
  }
  return got;
}

TEST(StringsMethod, ReturnsRunsInOrderFromEveryOverload) {
  struct Case {
    const char* name;
    json args;
    // Arguments are the data, then an optional size for a pointer, then an optional MinLength.
    Strings want;  // hex of each element
  };
  const Case cases[] = {
      {"string", {{{"hex", "61626300646566"}}}, {"616263", "646566"}},
      {"string, MinLength 2", {{{"hex", "616263006465FF666768"}}, 2}, {"616263", "666768"}},
      {"string tagged Latin-1 read as bytes", {{{"hex", "4772FCDF65"}, {"enc", "latin1"}}}, {"4772", "65"}},
      {"memory block", {{{"mb", "0001416263"}}}, {"416263"}},
      {"pointer, MinLength 2", {{{"ptr", "416200636465"}}, 6, 2}, {"636465"}},
      {"pointer, size cuts the data", {{{"ptr", "416200636465"}}, 4}, {"4162", "63"}},
      {"nothing kept", {{{"hex", "000102"}}}, {}},
      {"null pointer with a size", {nullptr, 4}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json out = Call("GetStringsFromDataQZT", c.args);
    ASSERT_TRUE(out["result"].is_array()) << out.dump();
    EXPECT_EQ(Elements(out), c.want);
    EXPECT_TRUE(out["exception"].is_null());
  }
}

TEST(StringsMethod, EmptyDataGivesNilNotAnArray) {
  // Empty strings and memory blocks, nil, and a pointer with size zero or negative all count as
  // empty data.
  const json cases[] = {
      {{{"hex", ""}}}, {nullptr}, {{{"mb", ""}}}, {{{"ptr", "41"}}, 0}, {{{"ptr", "41"}}, -3},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.dump());
    const json out = Call("GetStringsFromDataQZT", args);
    EXPECT_TRUE(out["result"].is_null()) << out.dump();
    EXPECT_TRUE(out["exception"].is_null());
  }
}

TEST(StringsMethod, SurvivesAllocationFailures) {
  ExpectAllocationSweep("GetStringsFromDataQZT", {{{"hex", "616263006465FF666768"}}});
  ExpectAllocationSweep("GetStringsFromDataQZT", {{{"mb", "0041424300"}}, 1});
}

}  // namespace
