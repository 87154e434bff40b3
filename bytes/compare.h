// Ordering two byte strings: the order of a byte-wise memory comparison with
// unsigned bytes, extended by length.
#pragma once

#include <string_view>

namespace qzt {

// -1, 0 or 1: the first differing byte decides, read as 0 to 255; a proper
// prefix is less, and two empty sequences are equal. For UTF-8 text this is
// the order of the code points. Example: "ab" against "abc" gives -1.
int CompareBytes(std::string_view a, std::string_view b);

}  // namespace qzt
