// The 64 registered rows, in registration order.
#pragma once

#include "plugin/host_abi.h"

constexpr int kMethodCount = 64;
extern GlobalMethodEntry globalMethods[kMethodCount];
