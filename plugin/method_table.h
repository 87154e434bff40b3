// The registered rows, in registration order, as many as the list of methods
// (plugin/method_list.inc) holds.
#pragma once

#include "plugin/host_abi.h"

constexpr int kMethodCount = 0
#define QZT_METHOD(result, adapter, parameters, declaration) +1
#include "plugin/method_list.inc"
#undef QZT_METHOD
    ;
extern GlobalMethodEntry globalMethods[kMethodCount];
