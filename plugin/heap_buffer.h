// Working buffers owned by a method and freed on every path: zero-filled, or
// left as they come for output the method writes before it reads. A failed
// allocation leaves the buffer empty (ok() is false); nothing throws.
#pragma once

#ifdef QZT_KERNEL_LAYER
#error "a kernel includes nothing of the frame: it works on bytes and code points, not host values"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace qzt::internal {

template <typename T = uint8_t>
class HeapBuffer {
 public:
  HeapBuffer() = default;
  // count units of T, zero-filled; a count of 0 still allocates one unit so
  // that a successful allocation is always distinguishable from a failure.
  explicit HeapBuffer(size_t count) : count_(count) {
    if (count <= SIZE_MAX / sizeof(T)) data_ = static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
    if (!data_) count_ = 0;
  }
  // count units of T left unset: only for a buffer whose every unit that is
  // read was written first. Zero-filling a multi-MiB result costs a pass over
  // it, and the pages it touches, that a result written in full never needs.
  static HeapBuffer ForOutput(size_t count) {
    HeapBuffer buffer;
    if (count <= SIZE_MAX / sizeof(T)) buffer.data_ = static_cast<T*>(std::malloc((count ? count : 1) * sizeof(T)));
    buffer.count_ = buffer.data_ ? count : 0;
    return buffer;
  }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  HeapBuffer(HeapBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  HeapBuffer& operator=(HeapBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    return *this;
  }
  ~HeapBuffer() { std::free(data_); }

  bool ok() const { return data_ != nullptr; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t count_ = 0;
};

}  // namespace qzt::internal
