// The call itself, once per calling convention: libffi where it is
// (QZT_HOST_LIBFFI: Linux, macOS), a plain variadic C++ call on Windows x64.
#include "host/method_call.h"

#include <cstring>

#if defined(QZT_HOST_LIBFFI)
#include <ffi.h>
#elif defined(_WIN64) && (defined(__x86_64__) || defined(_M_X64))
#include <array>
#include <utility>
#else
#error "no way to call registered methods on this system: build with libffi (QZT_HOST_LIBFFI)"
#endif

namespace qzthost {

namespace {
bool IsScalarParameter(Kind kind) {
  return kind == Kind::String || kind == Kind::Integer || kind == Kind::Double || kind == Kind::Boolean ||
         kind == Kind::Ptr || kind == Kind::MemoryBlock;
}

std::string Refusal(const std::vector<Kind>& parameters) {
  for (Kind k : parameters)
    if (!IsScalarParameter(k)) return std::string("a parameter of type ") + KindName(k) + " cannot be passed";
  if (parameters.size() > kMaxCallArguments)
    return std::to_string(parameters.size()) + " parameters are more than the host passes (" +
           std::to_string(kMaxCallArguments) + ")";
  return "";
}
}  // namespace

#if defined(QZT_HOST_LIBFFI)

namespace {
ffi_type* FfiType(Kind kind) {
  switch (kind) {
    case Kind::Integer: return &ffi_type_sint64;
    case Kind::Double: return &ffi_type_double;
    case Kind::Boolean: return &ffi_type_uint8;
    case Kind::None: return &ffi_type_void;
    default: return &ffi_type_pointer;  // strings, blocks, pointers, arrays: handles
  }
}
}  // namespace

struct MethodCall::Prepared {
  ffi_cif cif;
  std::vector<ffi_type*> types;
};

MethodCall::MethodCall(std::vector<Kind> parameters, Kind result)
    : parameters_(std::move(parameters)), result_(result), refusal_(Refusal(parameters_)),
      prepared_(std::make_unique<Prepared>()) {
  if (!refusal_.empty()) return;
  for (Kind k : parameters_) prepared_->types.push_back(FfiType(k));
  if (ffi_prep_cif(&prepared_->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(prepared_->types.size()), FfiType(result_),
                   prepared_->types.data()) != FFI_OK)
    refusal_ = "libffi cannot prepare the call";
}

ScalarValue MethodCall::Invoke(void* function, const std::vector<ScalarValue>& arguments) const {
  void* pointers[kMaxCallArguments];
  for (size_t i = 0; i < arguments.size(); ++i) pointers[i] = const_cast<ScalarValue*>(&arguments[i]);
  // libffi widens a small result to a whole register's word.
  alignas(16) unsigned char raw[16] = {};
  ffi_call(&prepared_->cif, reinterpret_cast<void (*)()>(function), raw, pointers);
  ScalarValue out;
  std::memcpy(&out, raw, sizeof out);
  return out;
}

#else

// Windows x64 passes the first four arguments in registers, RCX, RDX, R8, R9
// for integers and pointers and XMM0 to XMM3 for doubles, and every later
// argument in an 8-byte stack slot whatever its type. In a call to a
// variadic function a double in the variadic part goes into both its integer
// and its XMM register: a variadic callee spills RCX to R9 to its stack and
// reads every argument from there with va_arg, and an unprototyped callee
// may read either register. So a call through a pointer of type
// R (*)(T0, ...), with every argument after the first passed as a double
// holding that argument's eight bytes, puts each one where a callee of any
// scalar type reads it. The first argument is passed with its own type (an
// integer, a pointer or a double): the variadic rule covers only the
// variadic part, and GCC passes the doubles of a type with no named
// parameter, R (*)(...), in XMM registers alone. Bit copies in and out of
// XMM registers keep every bit pattern, signalling NaNs included. A double
// result comes back in XMM0, anything else in RAX (a boolean in AL alone:
// the upper bits are left undefined, so only the low byte is read).

namespace {
template <typename Result, typename First, size_t... I>
Result CallWith(void* function, const double* slots, std::index_sequence<I...>) {
  First first;
  std::memcpy(&first, &slots[0], sizeof first);
  return reinterpret_cast<Result (*)(First, ...)>(function)(first, slots[I + 1]...);
}

template <size_t N>
ScalarValue CallN(void* function, bool firstIsDouble, bool resultIsDouble, const double* slots) {
  ScalarValue out{};
  if constexpr (N == 0) {
    if (resultIsDouble) out.real = reinterpret_cast<double (*)()>(function)();
    else out.integer = reinterpret_cast<int64_t (*)()>(function)();
  } else {
    const auto rest = std::make_index_sequence<N - 1>();
    if (resultIsDouble) {
      out.real = firstIsDouble ? CallWith<double, double>(function, slots, rest)
                               : CallWith<double, int64_t>(function, slots, rest);
    } else {
      out.integer = firstIsDouble ? CallWith<int64_t, double>(function, slots, rest)
                                  : CallWith<int64_t, int64_t>(function, slots, rest);
    }
  }
  return out;
}

using Caller = ScalarValue (*)(void*, bool, bool, const double*);
template <size_t... N>
constexpr std::array<Caller, sizeof...(N)> MakeCallers(std::index_sequence<N...>) {
  return {&CallN<N>...};
}
constexpr auto kCallers = MakeCallers(std::make_index_sequence<kMaxCallArguments + 1>());
}  // namespace

struct MethodCall::Prepared {};

MethodCall::MethodCall(std::vector<Kind> parameters, Kind result)
    : parameters_(std::move(parameters)), result_(result), refusal_(Refusal(parameters_)) {}

ScalarValue MethodCall::Invoke(void* function, const std::vector<ScalarValue>& arguments) const {
  double slots[kMaxCallArguments] = {};
  for (size_t i = 0; i < arguments.size(); ++i) std::memcpy(&slots[i], &arguments[i], sizeof slots[i]);
  const bool firstIsDouble = !parameters_.empty() && parameters_[0] == Kind::Double;
  return kCallers[arguments.size()](function, firstIsDouble, result_ == Kind::Double, slots);
}

#endif

MethodCall::~MethodCall() = default;

}  // namespace qzthost
