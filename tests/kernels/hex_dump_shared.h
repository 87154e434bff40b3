// Hex-dump layouts with their expected text, run by the kernel tests and
// again through the host by the method tests.
#pragma once

#include <cstdint>
#include <string>

// One layout case: the input bytes, the layout fields in HexDumpLayout's order, and want, the
// exact text HexDump must write and whose size HexDumpLength must give.
struct DumpCase {
  const char* name;
  std::string input;
  // hexlen is hex digits per group and linelen is groups per line; the last line is padded to
  // hexlen * linelen digits, so "ABC" at 2 x 4 gives six digits plus two of filler.
  int64_t hexlen, linelen;
  // An empty filler pads with "0"; otherwise the filler repeats from its first character where the
  // pad begins, across spacers, so "A" at 2 x 3 with "xyz" gives "41 xy zx".
  const char *linestart, *lineend, *spacer, *filler;
  std::string want;
};

inline const DumpCase kDumpCases[] = {
    {"pad with the default filler", "ABC", 2, 4, "", "|", " ", "", "41 42 43 00|"},
    {"two-character filler", "ABC", 2, 4, "", "|", " ", "..", "41 42 43 ..|"},
    {"filler cycles across groups", "Hello", 4, 2, ">", ";", "-", "*", ">4865-6C6C;>6F**-****;"},
    {"filler cycles from its start", "A", 2, 3, "", "", " ", "xyz", "41 xy zx"},
    {"last line filled exactly", "ABCD", 2, 2, "", "\n", "", "", "4142\n4344\n"},
    {"groups split a byte", "\x01\xAB", 1, 3, "[", "]", ",", "", "[0,1,A][B,0,0]"},
    {"one group per line", "AB", 2, 1, "", "\n", "X", "", "41\n42\n"},
    {"group wider than the input", "A", 8, 1, "<", ">", "", "-", "<41------>"},
    {"texts copied as they are", "A", 2, 2, "\xE9", "\r\n", "\t", "", "\xE9" "41\t00\r\n"},
    {"odd group between digits and filler", "\xAB\xCD", 3, 2, "", "", " ", "xy", "ABC Dxy"},
    {"filler keeps its phase across groups", "A", 5, 2, "", "", "|", "123", "41123|12312"},
    {"long run of a two-character filler", "\x12\x34\x56", 11, 1, "", "", "", "ab", "123456ababa"},
    {"filler longer than the pad", "A", 3, 1, "", "", "", "xyz", "41x"},
};
