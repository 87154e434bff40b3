// The host's caller of registered functions: every argument arrives bit for
// bit whatever its kind and place (registers, stack), every result comes
// back from the right register, and shapes it cannot call are refused
// before any call. The functions called here record what they received.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/method_call.h"

namespace {

using qzthost::Kind;
using qzthost::MethodCall;
using qzthost::ScalarValue;

// What the last called function received, each argument as its 8 bytes
// (a boolean as 0 or 1).
std::vector<uint64_t> gSeen;

template <typename T>
uint64_t Bits(T v) {
  uint64_t bits = 0;
  if constexpr (std::is_same_v<T, bool>) {
    bits = v ? 1 : 0;
  } else {
    std::memcpy(&bits, &v, sizeof v);
  }
  return bits;
}

template <typename... T>
void See(T... v) {
  gSeen = {Bits(v)...};
}

// Signalling-NaN bits: a copy through a floating-point instruction that
// computes would quiet them; the caller's copies must not.
constexpr uint64_t kSignallingNaN = 0x7FF0000000000001ull;

double FirstDouble(double a, int64_t b, bool c, void* d, double e, int64_t f) {
  See(a, b, c, d, e, f);
  return -2.5;
}
int64_t FirstInteger(int64_t a, double b, double c, double d, double e, int64_t f, double g, bool h) {
  See(a, b, c, d, e, f, g, h);
  return std::numeric_limits<int64_t>::min() + 3;
}
bool FirstBoolean(bool a, double b, bool c) {
  See(a, b, c);
  return !a;
}
void* FirstPointer(void* a, void* b) {
  See(a, b);
  return b;
}
void NoArgumentsNoResult() { See(); }
double OnlyDoubles(double a, double b, double c, double d, double e) {
  See(a, b, c, d, e);
  return e;
}
// The most parameters a call passes, integers and doubles in turn.
int64_t Sixteen(int64_t a1, double a2, int64_t a3, double a4, int64_t a5, double a6, int64_t a7, double a8,
                int64_t a9, double a10, int64_t a11, double a12, int64_t a13, double a14, bool a15, double a16) {
  See(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16);
  return 16;
}

ScalarValue Integer(int64_t v) {
  ScalarValue s{};
  s.integer = v;
  return s;
}
ScalarValue Real(double v) {
  ScalarValue s{};
  s.real = v;
  return s;
}
ScalarValue RealBits(uint64_t bits) {
  ScalarValue s{};
  std::memcpy(&s.real, &bits, sizeof bits);
  return s;
}
ScalarValue Boolean(bool v) {
  ScalarValue s{};
  s.boolean = v ? 1 : 0;
  return s;
}
ScalarValue Pointer(void* p) {
  ScalarValue s{};
  s.pointer = p;
  return s;
}

// The 8 bytes an argument stands for, as the called function records them.
uint64_t Expected(Kind kind, const ScalarValue& v) {
  if (kind == Kind::Boolean) return v.boolean;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

TEST(MethodCall, EveryArgumentArrivesAndEveryResultComesBack) {
  int anchor = 0;
  void* const p = &anchor;
  const Kind I = Kind::Integer, D = Kind::Double, B = Kind::Boolean, P = Kind::Ptr, S = Kind::String;
  const struct Case {
    const char* name;
    void* function;
    std::vector<Kind> parameters;
    Kind result;
    std::vector<ScalarValue> arguments;
  } cases[] = {
      {"FirstDouble", reinterpret_cast<void*>(&FirstDouble), {D, I, B, P, D, I}, D,
       {RealBits(kSignallingNaN), Integer(static_cast<int64_t>(kSignallingNaN)), Boolean(true), Pointer(p),
        Real(-0.0), Integer(-1)}},
      // Integers whose bits are a signalling NaN pass through the floating
      // point registers on some systems: they must arrive unchanged.
      {"FirstInteger", reinterpret_cast<void*>(&FirstInteger), {I, D, D, D, D, I, D, B}, I,
       {Integer(static_cast<int64_t>(kSignallingNaN)), Real(1.5), Real(INFINITY), RealBits(0xFFF8000000000001ull),
        Real(5e-324), Integer(std::numeric_limits<int64_t>::max()), Real(-7.25), Boolean(false)}},
      {"FirstBoolean", reinterpret_cast<void*>(&FirstBoolean), {B, D, B}, B, {Boolean(false), Real(3.0), Boolean(true)}},
      {"FirstBoolean", reinterpret_cast<void*>(&FirstBoolean), {B, D, B}, B, {Boolean(true), Real(3.0), Boolean(false)}},
      {"FirstPointer", reinterpret_cast<void*>(&FirstPointer), {S, P}, S, {Pointer(nullptr), Pointer(p)}},
      {"NoArgumentsNoResult", reinterpret_cast<void*>(&NoArgumentsNoResult), {}, Kind::None, {}},
      {"OnlyDoubles", reinterpret_cast<void*>(&OnlyDoubles), {D, D, D, D, D}, D,
       {Real(1), Real(2), Real(3), Real(4), RealBits(kSignallingNaN)}},
      {"Sixteen", reinterpret_cast<void*>(&Sixteen), {I, D, I, D, I, D, I, D, I, D, I, D, I, D, B, D}, I,
       {Integer(1), Real(2), Integer(3), Real(4), Integer(5), Real(6), Integer(7), Real(8), Integer(9), Real(10),
        Integer(11), Real(12), Integer(13), Real(14), Boolean(true), RealBits(kSignallingNaN)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MethodCall call(c.parameters, c.result);
    ASSERT_EQ(call.refusal(), "");
    gSeen = {0xDEAD};
    const ScalarValue result = call.Invoke(c.function, c.arguments);
    ASSERT_EQ(gSeen.size(), c.arguments.size());
    for (size_t i = 0; i < c.arguments.size(); ++i)
      EXPECT_EQ(gSeen[i], Expected(c.parameters[i], c.arguments[i])) << "argument " << i + 1;
    switch (c.result) {
      case Kind::Double:
        if (c.function == reinterpret_cast<void*>(&OnlyDoubles)) {
          EXPECT_EQ(Bits(result.real), kSignallingNaN);
        } else {
          EXPECT_EQ(result.real, -2.5);
        }
        break;
      case Kind::Integer:
        EXPECT_EQ(result.integer, c.function == reinterpret_cast<void*>(&Sixteen)
                                      ? 16
                                      : std::numeric_limits<int64_t>::min() + 3);
        break;
      case Kind::Boolean:  // only the low byte carries it
        EXPECT_EQ(static_cast<uint8_t>(result.integer), c.arguments[0].boolean ? 0 : 1);
        break;
      case Kind::String: EXPECT_EQ(result.pointer, p); break;
      default: break;
    }
  }
}

// A shape the caller cannot make is refused, saying why, on every system
// alike: one parameter past the most, or a kind that is no scalar.
TEST(MethodCall, ShapesItCannotCallAreRefused) {
  EXPECT_EQ(MethodCall(std::vector<Kind>(qzthost::kMaxCallArguments, Kind::Integer), Kind::None).refusal(), "");
  const MethodCall tooMany(std::vector<Kind>(qzthost::kMaxCallArguments + 1, Kind::Integer), Kind::Integer);
  EXPECT_NE(tooMany.refusal().find(std::to_string(qzthost::kMaxCallArguments + 1) + " parameters"), std::string::npos)
      << tooMany.refusal();
  for (Kind k : {Kind::StringArray, Kind::None}) {
    const MethodCall call({Kind::Integer, k}, Kind::Integer);
    EXPECT_NE(call.refusal().find(std::string("type ") + qzthost::KindName(k)), std::string::npos) << call.refusal();
  }
}

}  // namespace
