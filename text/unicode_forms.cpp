// Unicode forms and byte-order marks. The conversions are the host's own; the
// marks are handed to the host as code units of the form they belong to.
#include "text/unicode_forms.h"

namespace qzt {

ByteOrderMark DetectByteOrderMark(const uint8_t* b, size_t n) {
  if (n >= 4) {
    switch (b[0]) {
      case 0xFF:
        if (b[1] != 0xFE) return kNoMark;
        return b[2] == 0 && b[3] == 0 ? kMarkUTF32LittleEndian : kMarkUTF16LittleEndian;
      case 0x00:
        return b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF ? kMarkUTF32BigEndian : kNoMark;
      case 0xEF:
        return b[1] == 0xBB && b[2] == 0xBF ? kMarkUTF8 : kNoMark;
      case 0xFE:
        return b[1] == 0xFF ? kMarkUTF16BigEndian : kNoMark;
      default:
        return kNoMark;
    }
  }
  if (n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kMarkUTF8;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return kMarkUTF16LittleEndian;
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return kMarkUTF16BigEndian;
  return kNoMark;
}

}  // namespace qzt
