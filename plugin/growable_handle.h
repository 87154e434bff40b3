// A growable byte buffer owned by one method call: created with a size, grown,
// asked for its size and freed. A failed creation or growth leaves it absent.
#pragma once

#include <cstddef>
#include <cstdint>

class GrowableHandle {
 public:
  // size zero-filled bytes; absent when the allocation fails.
  explicit GrowableHandle(size_t size);
  ~GrowableHandle();
  GrowableHandle(const GrowableHandle&) = delete;
  GrowableHandle& operator=(const GrowableHandle&) = delete;

  bool present() const { return data_ != nullptr; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }

  // Grows to size bytes, the new ones zero-filled; a smaller size changes
  // nothing. On failure the buffer is freed and becomes absent, and false is
  // returned.
  bool Grow(size_t size);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
