// String arrays through "RuntimeArrayCreateSingleDimBoundedArray",
// "RuntimeUBound" and the host's string insert function.
#include "plugin/string_arrays.h"

#include "plugin/glue.h"

namespace qzt::internal {

REALarray NewStringArray() { return REALCreateArray(kArrayTypeString, -1); }

void AppendToStringArray(REALarray array, REALstring s) {
  // Without the upper bound the end of the array is unknown, and an insert at
  // a guessed index may fall outside it: the string is left out instead.
  if (!REALHasGetArrayUBound()) {
    if (s) REALUnlockString(s);
    return;
  }
  int64_t upper = REALGetArrayUBound(array);
  if (auto insert = REALInsertArrayValueString(array)) insert(array, upper + 1, s);
  if (s) REALUnlockString(s);
}

}  // namespace qzt::internal
