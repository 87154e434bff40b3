// Printable-string extraction: runs of printable ASCII and well-formed UTF-8
// found in binary data, with the rules that decide which runs are kept.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextRun {
  size_t offset;
  size_t length;  // in bytes
};

// Finds the next kept run at or after *pos in in[0, n) and moves *pos past it;
// false when there is none left. A run is a maximal stretch of printable
// units (TAB, LF, CR, 0x20..0x7E, or a whole well-formed multi-byte UTF-8
// sequence); every other byte breaks runs. A run is kept when it holds a byte
// of 0x21 or more and is longer than minLength bytes (negative counts as 0).
// Rejected runs are passed over whole, so each byte is looked at once.
// Example: "abc" 00 "de" FF "fgh" with minLength 2 gives "abc", then "fgh".
bool NextTextRun(const uint8_t* in, size_t n, int64_t minLength, size_t* pos, TextRun* run);
