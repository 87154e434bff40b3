// Tests of the strict host stand-in itself.
#include <gtest/gtest.h>

#include "tests/harness.h"

TEST(HostBatch, UrlLineEndToEnd) {
  json out = Call("EncodingToURLQZT", {"a b+c", 1});
  EXPECT_EQ(ResultText(out), "a+b%2Bc");
}
