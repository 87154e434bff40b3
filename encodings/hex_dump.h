// Hex dumps: the digits of some bytes laid out in groups and lines of equal
// length, with caller-chosen line start, line end, group spacer and filler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzt {

struct HexDumpLayout {
  int64_t hexlen;   // hex characters per group (not bytes: 1 splits a byte)
  int64_t linelen;  // groups per line
  std::string_view linestart, lineend, spacer;
  std::string_view filler;  // cycled through to complete the last line; "" means "0"
};

// The length of the dump of n bytes: every line is linestart, linelen groups
// of hexlen characters with spacer between them, and lineend; a partial last
// line is completed from the filler. -1 when there is nothing to lay out
// (n is 0, a size is 0 or negative); INT64_MAX when the length does not fit
// int64_t.
int64_t HexDumpLength(size_t n, const HexDumpLayout& layout);

// Writes the dump of in[0, n) into out, which has room for
// HexDumpLength(n, layout) bytes (only call it when that is neither -1 nor
// INT64_MAX). Nothing but out is written: the digits go straight into place.
// Example: "Hello" with hexlen 4, linelen 2, ">", ";", "-", "*" gives
// ">4865-6C6C;>6F**-****;".
void HexDump(const uint8_t* in, size_t n, const HexDumpLayout& layout, uint8_t* out);

}  // namespace qzt
