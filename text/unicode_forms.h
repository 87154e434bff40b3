// Unicode forms and byte-order marks: whole-string conversion by the host to
// UTF-16 or UTF-8, and recognising and producing the mark of each kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzt {

// Kinds of byte-order mark, shared by detection and production. Kinds 2 and 5
// are never detected; producing them gives the mark of kinds 4 and 7.
enum ByteOrderMark : int64_t {
  kNoMark = 0,
  kMarkUTF8 = 1,
  kMarkUTF16BigEndian = 3,
  kMarkUTF16LittleEndian = 4,
  kMarkUTF32BigEndian = 6,
  kMarkUTF32LittleEndian = 7,
};

// The kind of mark that the first bytes hold; the rest may be anything. With
// four or more bytes, FF FE 00 00 is UTF-32 rather than UTF-16 little-endian;
// a lone 00 start is only ever UTF-32 big-endian.
// Example: FF FE 41 00 gives kMarkUTF16LittleEndian.
ByteOrderMark DetectByteOrderMark(const uint8_t* bytes, size_t n);

}  // namespace qzt
