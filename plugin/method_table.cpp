// The method table: a guarded row for every method of the list (plugin/method_list.inc).
#include "plugin/method_table.h"

#include "plugin/errors.h"
#include "plugin/methods.h"

using namespace qzt;
using namespace qzt::internal;

namespace {
// Every static row carries flags 4; module registration hands the host
// copies with bit 16 added (flags 20, plugin/plugin_main.cpp). What the bits
// mean is the host's business: the values are fixed.
constexpr uint32_t kFlags = 4;

// What the host calls for a row: the adapter, with every C++ exception that
// escapes it raised in the host by the catch policy (a failed view, a result
// too large, memory that ran out), so none crosses into host code. The value
// returned beside a raised exception is discarded by the host.
template <auto Method>
struct Guarded;
template <typename R, typename... Args, R (*Method)(Args...)>
struct Guarded<Method> {
  static R Call(Args... args) noexcept {
    return WithCatchPolicy<R>(R(), [&]() -> R { return Method(args...); });
  }
};

// A row: the adapter of the given C++ signature (which picks the overload)
// behind its guard, with its declaration.
template <typename Signature, Signature* Method>
GlobalMethodEntry Row(const char* declaration) {
  return {reinterpret_cast<void*>(&Guarded<Method>::Call), nullptr, declaration, kFlags, 0, {0, 0}};
}
}  // namespace

GlobalMethodEntry globalMethods[kMethodCount] = {
#define QZT_METHOD(result, adapter, parameters, declaration) Row<result parameters, adapter>(declaration),
#include "plugin/method_list.inc"
#undef QZT_METHOD
};
