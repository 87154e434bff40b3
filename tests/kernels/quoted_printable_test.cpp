// Quoted-printable: the encoder and decoder kernels on tables of cases and on
// random round trips.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encodings/quoted_printable.h"
#include "tests/hex_of.h"
#include "tests/kernels/each_path.h"
#include "tests/kernels/quoted_printable_shared.h"

using namespace qzt;

namespace {

// The byte-at-a-time encoder's result; every path this processor has, and the
// default one, must give the same (checked here).
std::string Encode(const std::string& in, int64_t lineLen = 72) {
  const std::vector<uint8_t> bytes(in.begin(), in.end());
  const std::string plain = QuotedPrintableEncodeScalar(bytes.data(), bytes.size(), lineLen);
  const size_t room = QuotedPrintableEncodeRoom(bytes.data(), bytes.size(), lineLen);
  EXPECT_LE(plain.size() + 80, room);
  // Exact-size rooms, so that a write past the room shows under the
  // sanitizers.
  ForEachPath(kQuotedPrintableEncodePaths, [&](const auto& path) {
    std::vector<uint8_t> out(room);
    out.resize(path.run(bytes.data(), bytes.size(), lineLen, out.data()));
    EXPECT_EQ(std::string(out.begin(), out.end()), plain) << "lineLen " << lineLen << " in " << HexOf(in);
  });
  std::vector<uint8_t> out(room);
  out.resize(QuotedPrintableEncode(bytes.data(), bytes.size(), lineLen, out.data()));
  EXPECT_EQ(std::string(out.begin(), out.end()), plain);
  return plain;
}

// The byte-at-a-time decoder's result; every path this processor has, and the
// default one, must give the same (checked here).
std::string Decode(const std::string& in) {
  // Exact-size copies, so that a read or write past the end shows under the
  // sanitizers.
  const std::vector<uint8_t> bytes(in.begin(), in.end());
  std::vector<uint8_t> plain(in.size());
  plain.resize(QuotedPrintableDecodeScalar(bytes.data(), bytes.size(), plain.data()));
  ForEachPath(kQuotedPrintableDecodePaths, [&](const auto& path) {
    std::vector<uint8_t> fast(in.size());
    fast.resize(path.run(bytes.data(), bytes.size(), fast.data()));
    EXPECT_EQ(fast, plain) << "in " << HexOf(in);
  });
  std::vector<uint8_t> best(in.size());
  best.resize(QuotedPrintableDecode(bytes.data(), bytes.size(), best.data()));
  EXPECT_EQ(best, plain) << "in " << HexOf(in);
  return std::string(plain.begin(), plain.end());
}

struct Case {
  std::string in;
  int64_t lineLen;
  std::string out;
};

TEST(QuotedPrintableKernel, EncodeTable) {
  const std::string hundred(100, 'a');
  const Case cases[] = {
      {"abc", 72, "abc"},
      {"a=b", 72, "a=3Db"},
      {"\xE9", 72, "=E9"},
      {std::string("\x00\x0B\x7F\xFF", 4), 72, "=00=0B=7F=FF"},
      {"!\"#$@[\\]^`{|}~<>", 72, "!\"#$@[\\]^`{|}~<>"},
      // A blank before a line break or at the end of the input is encoded;
      // only the last blank of a run is held back.
      {"a \r\nb", 72, "a=20\r\nb=\r\n"},
      {"a  \r\n", 72, "a =20\r\n"},
      {"a\t\n", 72, "a=09\r\n"},
      {"abc ", 72, "abc=20"},
      {"a\t", 72, "a=09"},
      {"a \tb", 72, "a \tb"},
      {" ", 72, "=20"},
      // Line breaks: CR LF and LF CR are one, CR CR and LF LF two; a final
      // soft break only after a hard one and a non-empty last line.
      {"a\nb", 72, "a\r\nb=\r\n"},
      {"x\r\n", 72, "x\r\n"},
      {"\r\r", 72, "\r\n\r\n"},
      {"\n\n", 72, "\r\n\r\n"},
      {"\n\r", 72, "\r\n"},
      {"\r\n", 72, "\r\n"},
      {"\r\n\r", 72, "\r\n\r\n"},
      {"a\nb ", 72, "a\r\nb=20=\r\n"},
      // Soft breaks: a literal needs column < L - 2, an escape column < L - 4.
      {hundred, 72, std::string(70, 'a') + "=\r\n" + std::string(30, 'a')},
      {hundred, 0, std::string(70, 'a') + "=\r\n" + std::string(30, 'a')},
      {hundred, 1, std::string(70, 'a') + "=\r\n" + std::string(30, 'a')},
      {hundred, -5, std::string(70, 'a') + "=\r\n" + std::string(30, 'a')},
      {hundred, int64_t{0x80000000}, std::string(70, 'a') + "=\r\n" + std::string(30, 'a')},  // negative as 32 bits
      {"abcdefghij", (int64_t{1} << 32) + 6, "abcd=\r\nefgh=\r\nij"},  // only the low 32 bits count
      {"ab", 2, "=\r\na=\r\nb"},
      {"a\xE9", 4, "a=\r\n=E9"},
      {"\xE9\xE9", 5, "=E9=\r\n=E9"},
      {"\xE9\xE9", 7, "=E9=\r\n=E9"},
      {"\xE9\xE9", 8, "=E9=E9"},
      {"abcde\xE9", 8, "abcde=\r\n=E9"},
      {"abc \r\n", 5, "abc=\r\n=20\r\n"},
      {"abc\n", 5, "abc\r\n"},
      {"", 72, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("in " + HexOf(c.in) + " lineLen " + std::to_string(c.lineLen));
    EXPECT_EQ(Encode(c.in, c.lineLen), c.out);
  }
}

TEST(QuotedPrintableKernel, DecodeTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"=41=42", "AB"},
      {"=4a=e9", "J\xE9"},
      {"a=\r\nb", "ab"},
      {"a= \r\nb", "ab"},
      {"a=\nb", "ab"},
      {"a=\n\rb", "ab"},
      {"a=\r\rb", "a\nb"},
      {"a=  xyz\r\nb", "ab"},
      {"a=\t\tq", "a"},
      {"line1\r\nline2", "line1\nline2"},
      {"\n\r\r\r\n\n", "\n\n\n\n"},
      {"a \t\r\n", "a \t\n"},
      {"\xE9\xFF", "\xE9\xFF"},
      {"=G1=1G", ""},
      {"abc=", "abc"},
      {"abc=4", "abc"},
      {"a=A\r\nb", "a\nb"},
      {"=\r", ""},
      {"= ", ""},
      // A padded soft break takes its line break and nothing more, like a
      // plain one.
      {"=\r\n\nX", "\nX"},
      {"= \r\n\nX", "\nX"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE("in " + HexOf(in));
    EXPECT_EQ(HexOf(Decode(in)), HexOf(out));
    // The same piece at each place of a 64-byte block and across its edge;
    // with text after it, the block paths take it too and must agree with
    // the byte loop (Decode checks).
    for (const size_t before : {1, 61, 62, 63, 64, 127}) {
      const std::string prefix(before, 'x');
      EXPECT_EQ(HexOf(Decode(prefix + in)), HexOf(prefix + out)) << "after " << before;
      Decode(prefix + in + std::string(130, 'y'));
    }
  }
}

// Random bytes drawn mostly from the bytes with a role (blanks, line breaks,
// "=", hex digits), so that every path of both directions is met often.
std::string RandomText(std::mt19937& rng, size_t n) {
  static const std::string special = " \t\r\n=Aa0\xE9";
  std::string s(n, '\0');
  for (auto& c : s) {
    const unsigned r = rng();
    c = (r & 1) ? special[(r >> 1) % special.size()] : static_cast<char>(r >> 8);
  }
  return s;
}

// Quoted-printable-like text of n bytes built from pieces that each decoder
// path treats apart: plain runs, escapes good and bad, soft breaks plain and
// padded, every kind of line break.
std::string RandomEncodedText(std::mt19937& rng, size_t n, unsigned pieceShare) {
  static const char* const kPieces[] = {"=3D", "=e9", "=C3=A9", "=G1", "=4", "=\r\n", "=\n", "= \r\n", "=\t x\n",
                                        "\r\n", "\n", "\r", "\n\r", "\r\r\n", "=\r", "=\n\r", "=", "==41"};
  std::string s;
  while (s.size() < n) {
    if (rng() % 100 < pieceShare) {
      s += kPieces[rng() % std::size(kPieces)];
    } else {
      const unsigned r = rng();
      s += static_cast<char>(r % 4 ? 0x21 + (r >> 8) % 0x5E : r >> 8);
    }
  }
  s.resize(n);
  return s;
}

// The block paths against the byte-at-a-time decoder on every length up to a
// few blocks, with pieces now rare, now dense (Decode compares the paths).
TEST(QuotedPrintableKernel, DecodePathsMatchTheByteLoopOnRandomText) {
  std::mt19937 rng(8);
  for (const unsigned share : {0u, 2u, 10u, 40u, 90u}) {
    for (size_t n = 0; n <= 300; ++n) {
      Decode(RandomEncodedText(rng, n, share));
      if (HasFailure()) return;
    }
  }
  for (size_t n = 0; n <= 300; ++n) {
    Decode(RandomText(rng, n));
    if (HasFailure()) return;
  }
}

// The run-copying encoders against the byte-at-a-time one on every length up
// to a few blocks, with blanks, line breaks and escapes now rare, now dense,
// at line lengths around the block sizes (Encode compares the paths).
TEST(QuotedPrintableKernel, EncodePathsMatchTheByteLoopOnRandomText) {
  std::mt19937 rng(9);
  static const std::string special = " \t\r\n=\xE9";
  for (const int64_t lineLen : {2, 3, 5, 6, 17, 18, 19, 72, 76, 100}) {
    for (const unsigned share : {0u, 3u, 20u, 70u}) {
      for (size_t n = 0; n <= 300; ++n) {
        std::string in(n, '\0');
        for (auto& c : in) {
          const unsigned r = rng();
          c = r % 100 < share ? special[(r >> 8) % special.size()] : static_cast<char>(0x21 + (r >> 8) % 0x5E);
        }
        Encode(in, lineLen);
        if (HasFailure()) return;
      }
    }
  }
}

// The room bound holds the outputs that grow most: all escapes, a soft break
// before every piece, blanks escaped before every line break (Encode checks
// the bound and writes into rooms of exactly that size).
// The count pass's sum on every path against the plain loop: every byte
// value at every place of a 64-byte step, then random bytes of every length
// to past two steps.
TEST(QuotedPrintableKernel, ExtraBytesOnEveryPathMatchThePlainLoop) {
  std::vector<uint8_t> text(130, 'a');
  for (size_t at = 0; at < text.size(); ++at)
    for (unsigned b = 0; b < 256; ++b) {
      text[at] = static_cast<uint8_t>(b);
      const uint64_t want = kQuotedPrintableExtraBytesPaths.Plain().run(text.data(), text.size());
      ForEachPath(kQuotedPrintableExtraBytesPaths, [&](const auto& path) {
        ASSERT_EQ(path.run(text.data(), text.size()), want) << "byte " << b << " at " << at;
      });
      text[at] = 'a';
    }
  std::mt19937 rng(61);
  for (size_t n = 0; n <= 300; ++n) {
    std::vector<uint8_t> random(n);
    for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
    const uint64_t want = kQuotedPrintableExtraBytesPaths.Plain().run(random.data(), n);
    ForEachPath(kQuotedPrintableExtraBytesPaths, [&](const auto& path) {
      ASSERT_EQ(path.run(random.data(), n), want) << "length " << n;
    });
  }
}

TEST(QuotedPrintableKernel, RoomHoldsTheLongestOutputs) {
  std::string blanksBeforeBreaks;
  for (int i = 0; i < 100; ++i) blanksBeforeBreaks += " \n";
  for (const std::string& in : {std::string(300, '\xE9'), std::string(300, 'a'), std::string(300, ' '),
                                std::string(300, '='), blanksBeforeBreaks}) {
    for (int64_t lineLen = 2; lineLen <= 12; ++lineLen) {
      const std::string encoded = Encode(in, lineLen);
      EXPECT_FALSE(encoded.empty());
    }
  }
}

TEST(QuotedPrintableKernel, RoundTripsRandomBytesAtSeveralLineLengths) {
  std::mt19937 rng(2045);
  for (const int64_t lineLen : {2, 3, 4, 5, 6, 7, 10, 72, 76, 1000}) {
    for (size_t n = 0; n < 400; ++n) {
      const std::string in = RandomText(rng, n);
      const std::string encoded = Encode(in, lineLen);
      ASSERT_EQ(HexOf(Decode(encoded)), HexOf(NormaliseLineBreaks(in))) << "lineLen " << lineLen << " in " << HexOf(in);
    }
  }
}

// Every encoded line is printable ASCII or tab without a blank at its end, and with
// L >= 5 holds at most L - 2 characters before its break, L - 1 with the "="
// of a soft break.
TEST(QuotedPrintableKernel, EncodedLinesAreShortPrintableAndDoNotEndInBlanks) {
  std::mt19937 rng(76);
  for (const int64_t lineLen : {5, 6, 9, 20, 72}) {
    for (size_t n = 0; n < 300; ++n) {
      const std::string in = RandomText(rng, n);
      const std::string encoded = Encode(in, lineLen);
      SCOPED_TRACE("lineLen " + std::to_string(lineLen) + " in " + HexOf(in));
      size_t start = 0;
      while (start <= encoded.size()) {
        size_t end = encoded.find("\r\n", start);
        const bool last = end == std::string::npos;
        if (last) end = encoded.size();
        const std::string line = encoded.substr(start, end - start);
        const bool soft = !line.empty() && line.back() == '=';
        EXPECT_LE(line.size(), static_cast<size_t>(lineLen - (soft ? 1 : 2))) << line;
        if (!line.empty()) {
          EXPECT_TRUE(line.back() != ' ' && line.back() != '\t') << line;
        }
        bool printable = true;
        for (const char c : line) printable &= (c >= 0x20 && c <= 0x7E) || c == '\t';
        EXPECT_TRUE(printable) << line;
        if (last) break;
        start = end + 2;
      }
    }
  }
}
}  // namespace
