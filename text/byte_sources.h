// Methods that take their bytes in any of three shapes: a pointer and a byte
// count, a memory block or a string. Such a method has one worker over
// (bytes, length, its other argument), and QZT_OVER_BYTE_SOURCES writes the
// three overloads that hand each shape to it. A pointer is the host's buffer,
// read in place; a block or a string is read through rbData, which holds it
// for the call.
#pragma once

#ifdef QZT_KERNEL_LAYER
#error "a kernel includes nothing of the frame: it works on bytes and code points, not host values"
#endif

#include <cstdint>

#include "plugin/host_abi.h"
#include "text/views.h"

namespace qzt::internal {

template <auto Worker, typename Held, typename Rest>
auto OverHeldBytes(Held held, Rest rest) {
  rbData input(held);
  return Worker(input.data(), input.length(), rest);
}

}  // namespace qzt::internal

#define QZT_OVER_BYTE_SOURCES(Result, Method, Worker, RestType)          \
  Result Method(void* data, int64_t size, RestType rest) {              \
    return Worker(static_cast<const uint8_t*>(data), size, rest);       \
  }                                                                     \
  Result Method(REALmemoryBlock data, RestType rest) {                  \
    return ::qzt::internal::OverHeldBytes<Worker>(data, rest);          \
  }                                                                     \
  Result Method(REALstring data, RestType rest) {                       \
    return ::qzt::internal::OverHeldBytes<Worker>(data, rest);          \
  }
