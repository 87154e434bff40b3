// ISO 8859-1 and Windows-1252: the tables against Python's codecs, the reverse
// look-up against a first-match search and the block paths against the plain
// loops.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/single_byte.h"
#include "tests/hex_of.h"
#include "tests/kernels/each_path.h"
#include "tests/kernels/guarded_buffers.h"

using namespace qzt;

namespace {

// The 256 code points that Python's codec gives for each byte, -1 where the
// codec leaves the byte undefined; empty when python3 cannot be run.
std::vector<int> PythonCodecTable(const std::string& codec) {
  const std::string command =
      "python3 -c \"import sys\n"
      "for b in range(256):\n"
      "    try: print(ord(bytes([b]).decode('" + codec + "')))\n"
      "    except UnicodeDecodeError: print(-1)\" 2>/dev/null";
  std::vector<int> table;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return table;
  int value;
  while (fscanf(pipe, "%d", &value) == 1) table.push_back(value);
  if (pclose(pipe) != 0) table.clear();
  return table;
}

TEST(SingleByteTables, MatchPythonCodecs) {
  const std::pair<const char*, const SingleByteTable*> sets[] = {{"latin-1", &escapecharsISO8859},
                                                                 {"cp1252", &escapecharsCP1252}};
  for (const auto& [codec, table] : sets) {
    const std::vector<int> reference = PythonCodecTable(codec);
    if (reference.empty()) GTEST_SKIP() << "python3 with its codecs is not available";
    ASSERT_EQ(reference.size(), 256u) << codec;
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(std::string(codec) + " byte " + std::to_string(b));
      if (reference[b] < 0) {
        ++undefined;
        EXPECT_EQ((*table)[b], 0);  // undefined bytes hold 0
      } else {
        EXPECT_EQ((*table)[b], reference[b]);
      }
    }
    EXPECT_EQ(undefined, std::string(codec) == "cp1252" ? 5 : 0) << codec;
  }
}

// The reverse look-up must give exactly what a search of the table from entry
// 0 upward gives, for every code unit.
TEST(SingleByteKernel, ReverseLookupMatchesFirstMatchSearch) {
  for (const SingleByteCharset* set : {&kISO8859Charset, &kCP1252Charset}) {
    for (uint32_t unit = 0; unit < 0x10000; ++unit) {
      int expected = -1;
      for (int b = 0; b < 256 && expected < 0; ++b)
        if (set->toUnicode[b] == unit) expected = b;
      ASSERT_EQ(set->ByteOf(static_cast<uint16_t>(unit)), expected) << "unit " << unit;
    }
  }
}

// Encoding on every path this processor has, into exactly n bytes of room
// that end at an inaccessible page, from units that end at one too; the
// first result that differs from the plain loop's, else the plain one.
struct Both {
  std::string result, plain;
};
Both EncodeOnEveryPath(const std::u16string& units, const SingleByteCharset& set) {
  const size_t n = units.size();
  const auto* in = reinterpret_cast<const char16_t*>(guarded::GuardedInput(units.data(), 2 * n));
  std::string plain(n, '\0');
  plain.resize(SingleByteEncodePlain(in, n, set, reinterpret_cast<uint8_t*>(plain.data())));
  std::optional<Both> differs;
  ForEachPath(kSingleByteEncodePaths, [&](const auto& path) {
    uint8_t* out = guarded::GuardedOutput(n);
    std::string result(reinterpret_cast<char*>(out), path.run(in, n, set, out));
    if (result != plain && !differs) differs = Both{result + " (path " + path.name + ")", plain};
  });
  if (differs) return *differs;
  uint8_t* out = guarded::GuardedOutput(n);
  return {std::string(reinterpret_cast<char*>(out), SingleByteEncode(in, n, set, out)), plain};
}
Both DecodeOnEveryPath(const std::string& bytes, const SingleByteCharset& set) {
  const size_t n = bytes.size();
  const uint8_t* in = guarded::GuardedInput(bytes);
  std::string plain(2 * n, '\0');
  SingleByteDecodePlain(in, n, set, reinterpret_cast<uint16_t*>(plain.data()));
  auto* out = reinterpret_cast<uint16_t*>(guarded::GuardedOutput(2 * n));
  std::optional<Both> differs;
  ForEachPath(kSingleByteDecodePaths, [&](const auto& path) {
    std::memset(out, 0xAB, 2 * n);
    path.run(in, n, set, out);
    std::string result(reinterpret_cast<char*>(out), 2 * n);
    if (result != plain && !differs) differs = Both{result + " (path " + path.name + ")", plain};
  });
  if (differs) return *differs;
  std::memset(out, 0xAB, 2 * n);
  SingleByteDecode(in, n, set, out);
  return {std::string(reinterpret_cast<char*>(out), 2 * n), plain};
}

// Units around every boundary the block paths test: the C1 range, 0xFF/0x100,
// the Windows-1252 units past 0xFF and their neighbours, the range those
// units span, CJK, surrogates and 0xFFFF.
const std::u16string kEdgeUnits = {0x0000, 0x0041, 0x007F, 0x0080, 0x0081, 0x009F, 0x00A0, 0x00FF, 0x0100,
                                   0x0151, 0x0152, 0x0153, 0x0178, 0x0192, 0x02C6, 0x1000, 0x2013, 0x20AC,
                                   0x2121, 0x2122, 0x2123, 0x4E2D, 0xD83D, 0xDE00, 0xFEFF, 0xFFFF, 0x8000};

TEST(SingleByteFast, MatchesPlainOnRandomInputOfEveryLength) {
  std::mt19937 rng(1252);
  for (size_t n = 0; n <= 300; ++n) {
    // Mostly ASCII with an edge unit now and then, mostly edge units, and
    // any unit at all; bytes likewise, with C1 bytes as the rare ones.
    for (unsigned rareOneIn : {2u, 40u}) {
      std::u16string units(n, u'\0');
      std::string bytes(n, '\0');
      for (size_t i = 0; i < n; ++i) {
        const bool rare = rng() % rareOneIn == 0;
        units[i] = rare ? kEdgeUnits[rng() % kEdgeUnits.size()] : static_cast<char16_t>(0x20 + rng() % 0x5F);
        bytes[i] = static_cast<char>(rare ? 0x80 + rng() % 0x20 : 0x20 + rng() % 0x5F);
      }
      std::u16string anyUnits(n, u'\0');
      std::string anyBytes(n, '\0');
      for (size_t i = 0; i < n; ++i) {
        anyUnits[i] = static_cast<char16_t>(rng());
        anyBytes[i] = static_cast<char>(rng());
      }
      for (const SingleByteCharset* set : {&kISO8859Charset, &kCP1252Charset}) {
        for (const std::u16string* u : {&units, &anyUnits}) {
          const Both e = EncodeOnEveryPath(*u, *set);
          ASSERT_EQ(e.result, e.plain) << "encode, length " << n << ", set " << (set == &kCP1252Charset);
        }
        for (const std::string* b : {&bytes, &anyBytes}) {
          const Both d = DecodeOnEveryPath(*b, *set);
          ASSERT_EQ(d.result, d.plain) << "decode, length " << n << ", set " << (set == &kCP1252Charset);
        }
      }
    }
  }
}

TEST(SingleByteFast, EveryValueAtEveryBlockPosition) {
  for (size_t shift = 0; shift <= 64; ++shift) {
    std::string bytes(shift, 'a');
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    std::u16string units(shift, u'a');
    units += kEdgeUnits;
    for (char16_t u = 0x70; u < 0x110; ++u) units += u;
    for (const SingleByteCharset* set : {&kISO8859Charset, &kCP1252Charset}) {
      const Both d = DecodeOnEveryPath(bytes, *set);
      EXPECT_EQ(d.result, d.plain) << "shift " << shift;
      const Both e = EncodeOnEveryPath(units, *set);
      EXPECT_EQ(e.result, e.plain) << "shift " << shift;
    }
  }
}

TEST(SingleByteFast, KnownResultsOnLongInputs) {
  // The block paths give the documented bytes, not merely the plain ones:
  // 64 ASCII units, then units each set keeps or drops.
  const std::u16string ascii(64, u'w');
  const Both iso = EncodeOnEveryPath(ascii + u"\u00E9\u0081\u20AC\u4E2D" + ascii, kISO8859Charset);
  EXPECT_EQ(iso.result, std::string(64, 'w') + "\xE9\x81" + std::string(64, 'w'));
  const Both cp = EncodeOnEveryPath(ascii + u"\u00E9\u0081\u20AC\u4E2D" + ascii, kCP1252Charset);
  EXPECT_EQ(cp.result, std::string(64, 'w') + "\xE9\x80" + std::string(64, 'w'));
  const Both d = DecodeOnEveryPath(std::string(64, 'w') + "\x80\x81\xE9", kCP1252Charset);
  EXPECT_EQ(d.result.substr(128), std::string("\xAC\x20\x00\x00\xE9\x00", 6));
}
}  // namespace
