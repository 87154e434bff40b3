// Raising host exceptions, and the catch policy at method boundaries that maps
// standard exceptions to host exception classes.
#pragma once

#include <cstdint>

// Raises an exception of the host class in the host and returns normally; the
// caller then returns its empty result. A class the host cannot instantiate
// falls back to "RuntimeException"; a null message becomes the empty string.
void RaiseException(const char* className, const char* message);

// "OutOfMemoryException" with "Failed to allocate memory."
void RaiseOutOfMemory();
// "OutOfMemoryException" with "Failed to allocate N bytes of memory."
void RaiseOutOfMemoryBytes(int64_t bytes);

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
