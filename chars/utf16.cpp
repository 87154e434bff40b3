// UTF-16 from code points, for hosts that build no UTF-32 text themselves.
#include "chars/utf16.h"

#include <cstring>

namespace qzt {

size_t UTF32ToUTF16ForOldHosts(const uint32_t* units, size_t count, uint16_t* out) {
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t u;
    std::memcpy(&u, units + i, 4);  // the caller's bytes need not be aligned
    if (u < 0x10000) {
      if (u < 0xD800 || u > 0xDFFF) out[n++] = static_cast<uint16_t>(u);
    } else if (u <= 0x10FFFF) {
      out[n++] = static_cast<uint16_t>(0xD800 + ((u - 0x10000) >> 10));
      out[n++] = static_cast<uint16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      out[n++] = 0xFFFD;
    }
  }
  return n;
}

}  // namespace qzt
