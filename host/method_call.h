// Calling a registered method's function by its declared kinds. Every
// argument and every result is one 8-byte scalar: a handle or pointer, a
// 64-bit integer, a double or a boolean. libffi makes the call on Linux and
// macOS; on Windows x64 the calling convention lets a plain C++ call reach
// any such function (method_call.cpp says why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/declarations.h"

namespace qzthost {

// One argument or result, read as its kind says. A boolean argument is the
// byte `boolean`; a boolean result is the low byte of `integer`.
union ScalarValue {
  int64_t integer;
  double real;
  uint8_t boolean;
  void* pointer;
};

// The most parameters a method may have to be called: one limit on every
// system, so that every system refuses the same declarations.
inline constexpr size_t kMaxCallArguments = 16;

// The shape of a call: the parameter kinds and the result kind of a
// declaration, prepared once for any number of calls.
class MethodCall {
 public:
  MethodCall(std::vector<Kind> parameters, Kind result);
  ~MethodCall();
  MethodCall(const MethodCall&) = delete;
  MethodCall& operator=(const MethodCall&) = delete;

  // Why a function of this shape cannot be called here, in one line; ""
  // when it can. A parameter that is no scalar (an array, nothing), or more
  // parameters than this system's caller passes, is refused here, before
  // any call: a call of the wrong shape would read garbage, not fail.
  const std::string& refusal() const { return refusal_; }

  // Calls the function with one value per parameter, in order, and returns
  // its result (0 when it has none). Only when refusal() is empty. It
  // allocates nothing itself, so that the allocations counted around it are
  // the method's own.
  ScalarValue Invoke(void* function, const std::vector<ScalarValue>& arguments) const;

 private:
  struct Prepared;  // what the system's caller keeps between calls
  std::vector<Kind> parameters_;
  Kind result_;
  std::string refusal_;
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace qzthost
