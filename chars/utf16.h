// UTF-16 from code points, for hosts that build no UTF-32 text themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzt {

// Older hosts' UTF-32 path: the UTF-16 units of count whole code points
// (read from units, which need not be aligned) into out, at most 2 per code
// point; surrogates are dropped, values past 0x10FFFF become U+FFFD. Returns
// the unit count.
size_t UTF32ToUTF16ForOldHosts(const uint32_t* units, size_t count, uint16_t* out);

}  // namespace qzt
