// The adapter behind every registered row, named as the host language names
// the method; overloads of one method are C++ overloads. Each is a thin
// adapter over a kernel in its family's folder (<family>/<family>_methods.cpp).
// The prototypes come from the list of methods (plugin/method_list.inc).
#pragma once

#include <cstdint>

#include "plugin/host_abi.h"

namespace qzt {

#define QZT_METHOD(result, adapter, parameters, declaration) result adapter parameters;
#include "plugin/method_list.inc"
#undef QZT_METHOD

}  // namespace qzt
