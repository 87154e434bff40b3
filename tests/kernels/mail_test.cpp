// Mail helpers: the yEnc decoder kernel on every path and on a table.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "encodings/mail.h"
#include "tests/hex_of.h"
#include "tests/kernels/each_path.h"

using namespace qzt;

namespace {

// The subject encoder writes exactly its counted length; a NUL alone needs
// encoding, the empty subject does not.
TEST(MailSubjectKernel, WordFillsItsCountedLength) {
  const std::pair<std::string, std::string> words[] = {
      {std::string(1, '\0'), "=?utf-8?Q?=00?="}, {"a b_?\xFF", "=?utf-8?Q?a_b=5F=3F=FF?="}, {"", "=?utf-8?Q?" "?="}};
  for (const auto& [subject, word] : words) {
    std::vector<uint8_t> out(SubjectWordLength(subject));
    EXPECT_EQ(EncodeSubjectWord(subject, out.data()), out.data() + out.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), word);
  }
  EXPECT_TRUE(SubjectNeedsEncoding(std::string(1, '\0')));
  EXPECT_FALSE(SubjectNeedsEncoding(""));
}

// Random bytes with a given share of "=", CR and LF, so that escapes (runs of
// "=" too) fall on every position of the 16- and 64-byte blocks, their edges
// and the end included.
std::vector<uint8_t> RandomPayload(std::mt19937& rng, size_t n, unsigned specialPercent) {
  static constexpr uint8_t kSpecial[] = {'=', '=', '\r', '\n'};
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = rng() % 100 < specialPercent ? kSpecial[rng() % 4] : static_cast<uint8_t>(rng());
  return v;
}

TEST(MailYDecodeKernel, EveryPathMatchesScalarOnRandomInput) {
  std::mt19937 rng(42);
  for (const unsigned percent : {0u, 1u, 5u, 30u, 60u, 90u}) {
    for (size_t n = 0; n <= 300; ++n) {
      const std::vector<uint8_t> in = RandomPayload(rng, n, percent);
      std::vector<uint8_t> plain(n);
      plain.resize(YDecodeScalar(in.data(), n, plain.data()));
      ForEachPath(kYDecodePaths, [&](const auto& path) {
        // Exact-size buffers: a read or write past either end shows under
        // the sanitizers.
        std::vector<uint8_t> fast(n);
        fast.resize(path.run(in.data(), n, fast.data()));
        ASSERT_EQ(fast, plain) << "n " << n << " percent " << percent;
      });
      std::vector<uint8_t> best(n);
      best.resize(YDecode(in.data(), n, best.data()));
      ASSERT_EQ(best, plain) << "n " << n << " percent " << percent;
    }
  }
}

TEST(MailYDecodeKernel, Table) {
  const auto repeated = [](const std::string& piece, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += piece;
    return s;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"\x2A\x29", "00FF"},
      {"=\x6A", "00"},
      {"=y", "0F"},
      {"==", "D3"},
      {"\r\n", "E3E0"},
      {"=", ""},
      {"a=", "37"},
      {std::string(15, '*') + "=", std::string(30, '0')},
      {std::string(16, '*') + "=", std::string(32, '0')},
      {std::string(15, '*') + "=y", std::string(30, '0') + "0F"},
      {std::string(63, '*') + "=", std::string(126, '0')},
      {std::string(63, '*') + "=y" + std::string(64, '*'), std::string(126, '0') + "0F" + std::string(128, '0')},
      {std::string(65, '=') + "y", repeated("D3", 32) + "0F"},  // a run of "=" across a block edge
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string& in = c.first;  // names, not bindings: lambdas capture them
    const std::string& out = c.second;
    SCOPED_TRACE(HexOf(in));
    const auto check = [&](YDecodeFn* decode) {
      std::vector<uint8_t> bytes(in.begin(), in.end()), result(in.size());
      const size_t n = decode(bytes.data(), bytes.size(), result.data());
      EXPECT_EQ(HexOf(std::string(result.begin(), result.begin() + n)), out);
    };
    check(YDecodeScalar);
    ForEachPath(kYDecodePaths, [&](const auto& path) { check(path.run); });
  }
}
}  // namespace
