// Byte-order comparison and the two comparison methods.
#include "bytes/compare.h"

#include <cstring>

#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/methods.h"
#include "text/views.h"

int CompareBytes(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  const int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// An empty string (nil or not) sorts before every non-empty one and equals
// every other empty one, on every path, so that the result is a total order.
int64_t StrCompBytesQZT(REALstring a, REALstring b) {
  rbData x(a), y(b);
  return CompareBytes(x.bytes(), y.bytes());
}

// Strings of one encoding compare in place; strings of different encodings
// compare as UTF-8, which orders them by code point. A nil string has no
// encoding to ask for, and is empty in any form, so it takes the byte path.
// A text form that cannot be made throws rather than order a string as empty.
int64_t StrCompCharsQZT(REALstring a, REALstring b) {
  if (a && b && REALGetStringEncoding(a) != REALGetStringEncoding(b)) {
    rbText x(a), y(b);
    const std::string_view textA = x.UTF8(), textB = y.UTF8();
    return CompareBytes(textA, textB);
  }
  return StrCompBytesQZT(a, b);
}
