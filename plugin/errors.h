// Raising host exceptions, and the catch policy at method boundaries that maps
// standard exceptions to host exception classes.
#pragma once

#ifdef QZT_KERNEL_LAYER
#error "a kernel includes nothing of the frame: it works on bytes and code points, not host values"
#endif

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace qzt::internal {

// Raises an exception of the host class in the host and returns normally; the
// caller then returns its empty result. A class the host cannot instantiate
// falls back to "RuntimeException"; a null message becomes the empty string.
void RaiseException(const char* className, const char* message);

// "OutOfMemoryException" with "Failed to allocate memory."
void RaiseOutOfMemory();
// "OutOfMemoryException" with "Failed to allocate N bytes of memory."
void RaiseOutOfMemoryBytes(int64_t bytes);

// An allocation of a known size that failed, or that could never succeed: a
// result that cannot fit in a host string (more than 0x7FFFFFFF bytes). The
// policy raises it as "OutOfMemoryException" with the sized message, so the
// caller sees the failure before anything that large is allocated.
class SizedOutOfMemory : public std::bad_alloc {
 public:
  explicit SizedOutOfMemory(int64_t bytes) : bytes_(bytes) {}
  int64_t bytes() const { return bytes_; }
  const char* what() const noexcept override { return "allocation of a known size failed"; }

 private:
  int64_t bytes_;
};

// The largest result a host string holds, in bytes.
constexpr int64_t kMaxHostStringBytes = 0x7FFFFFFF;

// Throws SizedOutOfMemory when a result of `bytes` cannot be a host string.
inline void CheckResultSize(uint64_t bytes) {
  if (bytes > static_cast<uint64_t>(kMaxHostStringBytes))
    throw SizedOutOfMemory(bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes));
}

// Text that the host could not give in the form a method reads; raised as
// "RuntimeException" with a message that names the form.
class TextNotConverted : public std::runtime_error {
 public:
  explicit TextNotConverted(const char* form)
      : std::runtime_error(std::string("The text could not be converted to ") + form + ".") {}
};

// Inside a catch block: raises the host exception that matches the exception
// in flight (see the table in errors.cpp).
void RaiseForCurrentException() noexcept;

// Runs body; any exception that escapes it is raised in the host by the policy
// and the method gets its empty result instead.
template <typename R, typename Body>
R WithCatchPolicy(R empty, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    RaiseForCurrentException();
    return empty;
  }
}

}  // namespace qzt::internal
