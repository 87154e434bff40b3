// String arrays through "RuntimeArrayCreateSingleDimBoundedArray",
// "RuntimeUBound" and the host's string insert function.
#include "plugin/string_arrays.h"

#include "plugin/glue.h"

REALarray NewStringArray() { return REALCreateArray(kArrayTypeString, -1); }

void AppendToStringArray(REALarray array, REALstring s) {
  int64_t upper = REALGetArrayUBound(array);
  if (auto insert = REALInsertArrayValueString(array)) insert(array, upper + 1, s);
  if (s) REALUnlockString(s);
}
