// Bitwise operations: the four methods end to end through the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/method_cases.h"

namespace {

// Rows give the method, its arguments, the result's bytes in hex and a tag number. A mask shorter
// than the data repeats, so FF0FF0 AND 3C gives 3C0C30. The offset picks the mask byte the data
// starts on, counted modulo the mask length and from the end when negative. With mask 0102, the
// offsets 1, 3 and -1 all start on 02, so "abc" gives 61^02, 62^01, 63^02, which is 636361.
// INT64_MIN against a three-byte mask lands where -2 does, on the second byte.
TEST(BitwiseMethods, Table) {
  ExpectStringResults({
      {"StringANDQZT", {Bytes("FF0FF0"), Bytes("3C")}, "3C0C30", 0x600},
      {"StringANDQZT", {Bytes("FFFFFFFFFF"), Bytes("F00F")}, "F00FF00FF0", 0xFFFF},
      {"StringORQZT", {Bytes("0000"), Bytes("414243")}, "4142", 0x600},  // a longer mask is cut
      {"StringORQZT", {Bytes("000000"), Bytes("80")}, "808080", 0xFFFF},
      {"StringORQZT", {"abc", Bytes("20")}, "616263", 0x600},
      {"StringXORQZT", {"abc", Bytes("0102"), 1}, "636361", 0x600},
      {"StringXORQZT", {"abc", Bytes("0102")}, "606062", 0x600},  // offset defaults to 0
      {"StringXORQZT", {"abc", Bytes("0102"), 3}, "636361", 0x600},
      {"StringXORQZT", {"abc", Bytes("0102"), -1}, "636361", 0x600},  // -1 is the last mask byte
      {"StringXORQZT", {"abc", Bytes("010203"), -2}, "636162", 0x600},
      {"StringXORQZT", {"abc", Bytes("010203"), INT64_MIN}, "636162", 0x600},
      {"StringXORQZT", {Bytes("00"), Bytes("E9")}, "E9", 0xFFFF},
      {"StringXOR2QZT", {Bytes("000000"), Bytes("00")}, "000102", 0x600},
      {"StringXOR2QZT", {Bytes("000000"), Bytes("0102"), 1}, "020000", 0x600},
      {"StringXOR2QZT", {Bytes("000000"), Bytes("0102"), -1}, "020000", 0x600},
      // An empty first or second argument, nil or not, gives the empty string.
      {"StringANDQZT", {"abc", nullptr}, "", 0},
      {"StringANDQZT", {"abc", ""}, "", 0},
      {"StringORQZT", {nullptr, "abc"}, "", 0},
      {"StringORQZT", {Bytes(""), "abc"}, "", 0},
      {"StringXORQZT", {"abc", Bytes(""), 0}, "", 0},
      {"StringXOR2QZT", {"abc", nullptr, 0}, "", 0},
      {"StringXOR2QZT", {nullptr, nullptr, 0}, "", 0},
  });
}

// Applying the same mask and offset twice must give the input back. For StringXOR2QZT this holds
// as well, because each byte's extra term depends only on its position: the table's 000000 with
// mask 00 gives 000102.
TEST(BitwiseMethods, XorTwiceThroughTheHostRestoresTheData) {
  const std::string data = "00FF7F80C3A90A41";
  for (const char* name : {"StringXORQZT", "StringXOR2QZT"})
    for (int64_t offset : {0, 2, -1, 7}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(offset));
      // The hex of the first result is fed back in as raw bytes, so no encoding step stands
      // between the two calls.
      json once = Call(name, {Bytes(data.c_str()), Bytes("5AA533"), offset});
      json twice = Call(name, {Bytes(ResultHex(once).c_str()), Bytes("5AA533"), offset});
      EXPECT_EQ(ResultHex(twice), data);
    }
}

// Each call goes through the allocation-failure sweep. The inputs include a mask shorter than the
// data, plus a negative and a positive offset.
TEST(BitwiseMethods, AllocationFailureSweep) {
  const std::pair<const char*, json> calls[] = {
      {"StringANDQZT", {Bytes("FF0FF0"), Bytes("3C")}},
      {"StringORQZT", {"abcdefgh", "xyz"}},
      {"StringXORQZT", {"abc", Bytes("0102"), -1}},
      {"StringXOR2QZT", {Bytes("E90000"), Bytes("0102"), 1}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    ExpectAllocationSweep(name, args);
  }
}

}  // namespace
