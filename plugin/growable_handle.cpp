// The growable byte buffer on calloc, realloc and free.
#include "plugin/growable_handle.h"

#include <cstdlib>
#include <cstring>

GrowableHandle::GrowableHandle(size_t size) {
  // A zero size still allocates a byte, so that presence means success.
  data_ = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  if (data_) size_ = size;
}

GrowableHandle::~GrowableHandle() { std::free(data_); }

bool GrowableHandle::Grow(size_t size) {
  if (!data_) return false;
  if (size <= size_) return true;
  auto* grown = static_cast<uint8_t*>(std::realloc(data_, size));
  if (!grown) {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    return false;
  }
  std::memset(grown + size_, 0, size - size_);
  data_ = grown;
  size_ = size;
  return true;
}
