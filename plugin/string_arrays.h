// Host arrays of strings, created empty and grown at the end.
#pragma once

#include "plugin/host_abi.h"

namespace qzt::internal {

// A new empty string array (upper bound -1), or null when the host has none.
REALarray NewStringArray();
// Appends s at the end and drops the caller's reference to s (the array keeps
// its own). s may be null (the empty string).
void AppendToStringArray(REALarray array, REALstring s);

}  // namespace qzt::internal
