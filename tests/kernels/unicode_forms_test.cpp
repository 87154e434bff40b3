// Unicode forms and byte-order marks: detection as a kernel.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "text/unicode_forms.h"

using namespace qzt;

namespace {

// Turns pairs of hex digits into bytes, two characters per byte. An odd trailing digit is dropped,
// and "" gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  // Parses each pair in base 16, so "FFFE" yields {0xFF, 0xFE}.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Per the cases, a four-byte UTF-32 mark beats the UTF-16 mark it begins with only when all four
// bytes match. "FFFE0000" is UTF-32 little endian, but "FFFE4100" stays UTF-16. Bytes after a mark
// never change the answer.
TEST(UnicodeFormsKernel, DetectLooksOnlyAtTheFirstBytes) {
  const struct {
    const char* hex;
    ByteOrderMark kind;
  } cases[] = {
      {"", kNoMark},
      {"FF", kNoMark},
      {"FFFE", kMarkUTF16LittleEndian},
      {"FEFF", kMarkUTF16BigEndian},
      {"FFFF", kNoMark},
      {"FFFE00", kMarkUTF16LittleEndian},
      {"FEFF00", kMarkUTF16BigEndian},
      {"EFBBBF", kMarkUTF8},
      {"EFBB", kNoMark},
      {"EFBBBE", kNoMark},
      {"0000FE", kNoMark},
      {"FFFE0000", kMarkUTF32LittleEndian},
      {"FFFE000041", kMarkUTF32LittleEndian},
      {"FFFE4100", kMarkUTF16LittleEndian},
      {"FFFE0041", kMarkUTF16LittleEndian},
      {"0000FEFF", kMarkUTF32BigEndian},
      {"0000FEFF41", kMarkUTF32BigEndian},
      {"0000FFFE", kNoMark},
      {"00FEFF00", kNoMark},
      {"EFBBBF41", kMarkUTF8},
      {"EFBB4141", kNoMark},
      {"FEFF0041", kMarkUTF16BigEndian},
      {"FE004100", kNoMark},
      {"41FFFE00", kNoMark},  // a mark counts only at the start
  };
  for (const auto& c : cases) {
    // Tags any failure with the hex input.
    SCOPED_TRACE(c.hex);
    const auto bytes = Bytes(c.hex);
    EXPECT_EQ(DetectByteOrderMark(bytes.data(), bytes.size()), c.kind);
  }
}
}  // namespace
