// UTF-8 well-formedness against a plain reference decoder, the fast scan
// against the scalar one, and repair against one byte at a time.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chars/utf8_repair.h"
#include "tests/kernels/each_path.h"

using namespace qzt;

namespace {

// Deliberately plain: decode the code point from the bit patterns, then turn
// away what the standard rules out (overlong forms, surrogates, too large).
size_t ReferenceLength(const uint8_t* p, size_t avail) {
  const unsigned b0 = p[0];
  size_t length;
  uint32_t cp;
  if (b0 <= 0x7F) return 1;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (avail < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return length;
}

// Checks the bytes in buf[0, 4) with every readable length, and with the
// bytes past that length set so that reading them would change the answer.
void ExpectAgreesOnAllCuts(uint8_t (&buf)[4], size_t used) {
  for (size_t avail = 1; avail <= used; ++avail) {
    for (uint8_t tail : {uint8_t(0x80), uint8_t(0x41)}) {
      uint8_t cut[4];
      for (size_t k = 0; k < 4; ++k) cut[k] = k < avail ? buf[k] : tail;
      const size_t got = Utf8SequenceLength(cut, avail);
      const size_t want = ReferenceLength(cut, avail);
      if (got != want) {
        ADD_FAILURE() << "bytes " << std::hex << int(cut[0]) << " " << int(cut[1]) << " " << int(cut[2]) << " "
                      << int(cut[3]) << " avail " << avail << ": got " << got << ", want " << want;
        return;
      }
    }
  }
}

TEST(Utf8Kernel, SequenceLengthMatchesReferenceOnEveryShortSequence) {
  // Every 1-, 2- and 3-byte sequence: the 3-byte loop with cuts at 1 and 2
  // covers the shorter ones.
  uint8_t buf[4] = {};
  for (unsigned v = 0; v < (1u << 24); ++v) {
    buf[0] = uint8_t(v >> 16);
    buf[1] = uint8_t(v >> 8);
    buf[2] = uint8_t(v);
    ExpectAgreesOnAllCuts(buf, 3);
    if (HasFailure()) return;
  }
}

TEST(Utf8Kernel, SequenceLengthMatchesReferenceOnFourByteSequences) {
  uint8_t buf[4];
  // Every four-byte lead with every second byte and the boundary values of
  // the continuation bytes, then a large random sample of all 2^32.
  const uint8_t edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (unsigned b0 = 0xF0; b0 <= 0xFF; ++b0)
    for (unsigned b1 = 0; b1 < 256; ++b1)
      for (uint8_t b2 : edges)
        for (uint8_t b3 : edges) {
          buf[0] = uint8_t(b0), buf[1] = uint8_t(b1), buf[2] = b2, buf[3] = b3;
          ExpectAgreesOnAllCuts(buf, 4);
          if (HasFailure()) return;
        }
  std::mt19937_64 rng(20240501);
  for (int i = 0; i < (1 << 23) && !HasFailure(); ++i) {
    const uint64_t r = rng();
    buf[0] = uint8_t(r), buf[1] = uint8_t(r >> 8), buf[2] = uint8_t(r >> 16), buf[3] = uint8_t(r >> 24);
    ExpectAgreesOnAllCuts(buf, 4);
    // The same with a lead that announces four bytes and continuation-range
    // tails, where nearly all well-formed four-byte sequences lie.
    buf[0] = uint8_t(0xF0 + (r >> 32) % 5);
    buf[2] = uint8_t(0x80 | (buf[2] & 0x3F)), buf[3] = uint8_t(0x80 | (buf[3] & 0x3F));
    ExpectAgreesOnAllCuts(buf, 4);
  }
}

// Mostly well-formed text of every sequence length, with some damage; the
// long ASCII piece lets whole 64-byte steps be ASCII.
std::vector<uint8_t> RandomText(std::mt19937_64& rng, size_t n, int damagePerMille) {
  static const char* const pieces[] = {"a", "The ", "z", "\t", "\xC3\xA9", "\xCE\xA9", "\xE2\x82\xAC",
                                       "\xE4\xB8\xAD", "\xED\x9F\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
                                       "the quick brown fox jumps over the lazy dog "};
  std::vector<uint8_t> out;
  while (out.size() < n) {
    const std::string piece = pieces[rng() % std::size(pieces)];
    out.insert(out.end(), piece.begin(), piece.end());
  }
  out.resize(n);
  for (auto& b : out)
    if (int(rng() % 1000) < damagePerMille) b = uint8_t(rng());
  return out;
}

// Every path this processor has, the portable one included.
std::vector<KernelPath<Utf8ValidPrefixFn>> Paths() { return RunnablePaths(kUtf8ValidPrefixPaths); }

TEST(Utf8Kernel, EveryPathAgreesWithScalarOnRandomText) {
  std::mt19937_64 rng(7);
  for (size_t n = 0; n <= 400; ++n) {
    for (int damage : {0, 1, 10, 300}) {
      for (int round = 0; round < 3; ++round) {
        const std::vector<uint8_t> text = RandomText(rng, n, damage);
        const size_t want = Utf8ValidPrefixScalar(text.data(), n);
        for (const auto& path : Paths())
          ASSERT_EQ(path.run(text.data(), n), want)
              << "path " << path.name << " length " << n << " damage " << damage << " round " << round;
      }
    }
  }
}

TEST(Utf8Kernel, EveryPathAgreesWithScalarOnEveryThreeBytes) {
  // Each three bytes between two-byte sequences, across the seams of the
  // 16-, 32- and 64-byte blocks with more text after them, and once at the
  // very end. The byte after them is a continuation, so four-byte sequences
  // are met too.
  uint8_t buf[80];
  for (size_t k = 0; k + 1 < sizeof buf; k += 2) buf[k] = 0xC3, buf[k + 1] = 0xA9;
  buf[sizeof buf - 1] = 'A';
  const auto paths = Paths();
  for (size_t at : {14, 30, 62}) {
    for (unsigned v = 0; v < (1u << 24); ++v) {
      if (v >> 16 < 0x80 && v >> 16 != 'A') continue;  // every ASCII lead acts alike
      buf[at] = uint8_t(v >> 16), buf[at + 1] = uint8_t(v >> 8), buf[at + 2] = uint8_t(v);
      const size_t whole = Utf8ValidPrefixScalar(buf, sizeof buf);
      const size_t cut = at == 62 ? Utf8ValidPrefixScalar(buf, at + 3) : 0;
      for (const auto& path : paths) {
        const size_t fast = path.run(buf, sizeof buf);
        const size_t fastCut = at == 62 ? path.run(buf, at + 3) : 0;
        if (fast != whole || fastCut != cut) {
          ADD_FAILURE() << "path " << path.name << " at " << at << " sequence " << std::hex << v << ": " << fast
                        << " vs " << whole << ", at the end " << fastCut << " vs " << cut;
          return;
        }
      }
    }
  }
}

TEST(Utf8Kernel, EveryPathFindsASequenceCutByTheEndOfABlock) {
  // A lead (and some of its continuation bytes) as the last bytes of a block,
  // then ASCII or the end of the input; and the same sequences whole.
  const std::string cuts[] = {"\xC3", "\xE2", "\xE2\x82", "\xF0", "\xF0\x9F", "\xF0\x9F\x98", "\xC0", "\xFF", "\x80"};
  const std::string wholes[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (size_t blockEnd : {16, 32, 48, 64, 128}) {
    for (bool asciiAfter : {false, true}) {
      auto check = [&](const std::string& seq, size_t want) {
        std::string text(blockEnd - seq.size(), 'x');
        text += seq;
        if (asciiAfter) text += std::string(100, 'y');
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        ASSERT_EQ(Utf8ValidPrefixScalar(bytes, text.size()), want);
        for (const auto& path : Paths())
          EXPECT_EQ(path.run(bytes, text.size()), want)
              << "path " << path.name << " block end " << blockEnd << " ascii after " << asciiAfter;
      };
      for (const std::string& seq : cuts) check(seq, blockEnd - seq.size());
      for (const std::string& seq : wholes) check(seq, blockEnd + (asciiAfter ? 100 : 0));
    }
  }
}

TEST(Utf8Kernel, EveryPathFindsWhatEndsAnAsciiRunOfAnyLength) {
  // ASCII runs go several steps at a time: a bad byte, a cut sequence or a
  // whole one at every offset from the start, with more ASCII after it.
  const std::string ends[] = {"\x80", "\xFF", "\xC3", "\xE2\x82", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  for (size_t run = 0; run <= 700; ++run)
    for (const std::string& end : ends) {
      const std::string text = std::string(run, 'a') + end + std::string(300, 'b');
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
      const size_t want = Utf8ValidPrefixScalar(bytes, text.size());
      for (const auto& path : Paths())
        ASSERT_EQ(path.run(bytes, text.size()), want) << "path " << path.name << " run " << run;
    }
}

std::string ReferenceRepair(const std::vector<uint8_t>& text, const std::string& replacement) {
  std::string want;
  for (size_t i = 0; i < text.size();) {
    const size_t length = ReferenceLength(text.data() + i, text.size() - i);
    if (length) {
      want.append(reinterpret_cast<const char*>(text.data() + i), length);
      i += length;
    } else {
      want += replacement;
      ++i;
    }
  }
  return want;
}

// The repair into a buffer of the size its count gives, with a guard byte
// after it that must stay untouched, on every path of the repair and of the
// count; each path must give the same text, which is returned.
std::string Repaired(const std::vector<uint8_t>& text, std::string_view replacement) {
  std::vector<uint64_t> sizes;
  ForEachPath(kUtf8BadByteCountPaths, [&](const auto& path) {
    sizes.push_back(Utf8RepairedSize(text.size(), path.run(text.data(), text.size()), replacement.size()));
    EXPECT_EQ(sizes.back(), sizes.front());
  });
  const uint64_t size = sizes.front();
  std::vector<std::string> repaired;
  ForEachPath(kUtf8RepairPaths, [&](const auto& path) {
    std::vector<uint8_t> out(size + 1, 0xA5);
    const size_t written = path.run(text.data(), text.size(), replacement, out.data());
    EXPECT_EQ(written, size);
    EXPECT_EQ(out[size], 0xA5) << "the repair wrote past the size its count gave";
    repaired.emplace_back(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(written, size)));
    EXPECT_EQ(repaired.back(), repaired.front());
  });
  return repaired.front();
}

TEST(Utf8Kernel, RepairAgreesWithOneByteAtATimeRepair) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 500; ++round) {
    const std::vector<uint8_t> text = RandomText(rng, rng() % 200, round % 2 ? 20 : 300);
    // The count that sizes the result: one byte per placeholder.
    const size_t bad = ReferenceRepair(text, "\x01").size() - ReferenceRepair(text, "").size();
    ASSERT_EQ(Utf8BadByteCount(text.data(), text.size()), bad) << "round " << round;
    ASSERT_EQ(Repaired(text, "<?>"), ReferenceRepair(text, "<?>")) << "round " << round;
  }
  // Long texts, so that the repair's chunks end inside sequences, whole and
  // broken ones.
  for (int round = 0; round < 8; ++round) {
    const std::vector<uint8_t> text = RandomText(rng, 150000 + rng() % 1000, round % 2 ? 1 : 20);
    ASSERT_EQ(Repaired(text, "<?>"), ReferenceRepair(text, "<?>")) << "long round " << round;
  }
}

TEST(Utf8Kernel, RepairJudgesSequencesAcrossBlockEdgesAndTheEnd) {
  // Whole sequences, cut ones, overlong forms, surrogates, values past
  // U+10FFFF and stray bytes, placed so that they cross the edges of 64-byte
  // blocks and the end of the text, with replacements of no bytes, one, and
  // more than a vector holds.
  const std::vector<std::vector<uint8_t>> pieces = {
      {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}, {0xE2, 0x82},       {0xF0, 0x9F, 0x98},
      {0xE0, 0x9F, 0x80}, {0xED, 0xA0, 0x80}, {0xF4, 0x90, 0x80, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF},
      {0x80, 0x80},       {0xC0, 0xAF},       {0xFF, 0xBF},             {0xEF, 0xBF, 0xBF, 0xBF}};
  const std::string longReplacement(70, '#');
  for (size_t size : {size_t{64}, size_t{66}, size_t{67}, size_t{131}})
    for (const auto& piece : pieces)
      for (size_t at = 58; at < size; ++at) {
        std::vector<uint8_t> text(size, 'a');
        for (size_t k = 0; k < piece.size() && at + k < size; ++k) text[at + k] = piece[k];
        for (const std::string& replacement : {std::string("?"), std::string(), longReplacement})
          ASSERT_EQ(Repaired(text, replacement), ReferenceRepair(text, replacement))
              << "size " << size << " at " << at << " piece of " << piece.size();
      }
}

TEST(Utf8Kernel, RepairedSizeThatPassesSixtyFourBitsIsTheLargestValue) {
  EXPECT_EQ(Utf8RepairedSize(10, 4, 0), 6u);
  EXPECT_EQ(Utf8RepairedSize(SIZE_MAX, SIZE_MAX, 1), SIZE_MAX);
  EXPECT_EQ(Utf8RepairedSize(SIZE_MAX, SIZE_MAX / 2, 3), UINT64_MAX);  // the product passes 2^64
  EXPECT_EQ(Utf8RepairedSize(SIZE_MAX, 1, 2), UINT64_MAX);             // the sum passes 2^64
}
}  // namespace
