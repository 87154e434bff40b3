// Working buffers owned by a method and freed on every path: zero-filled (a
// failed allocation leaves the buffer empty, ok() false), or left as they
// come for output the method writes before it reads (a failed allocation
// throws std::bad_alloc, which the catch policy raises in the host). Output
// buffers of a few hundred bytes live in the method's own frame.
#pragma once

#ifdef QZT_KERNEL_LAYER
#error "a kernel includes nothing of the frame: it works on bytes and code points, not host values"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qzt::internal {

// Scratch blocks. A buffer of kScratchFrom bytes up to kScratchCap bytes is
// taken from one of kScratchSlots blocks that the plugin keeps from one call
// to the next, instead of the heap. From about that size the C library hands
// freed memory back to the system (it maps blocks from 128 KiB up, and trims
// the top of its heap), and the next call faults it in again page by page,
// which costs more than the work on it. A slot serves one buffer at a time,
// whichever thread asks; the plugin holds at most kScratchSlots x
// kScratchCap bytes (16 MiB) this way, released when it is unloaded. Larger
// and smaller buffers, and buffers asked for while every slot is in use,
// come from the heap and go back to it.
constexpr size_t kScratchFrom = size_t(128) << 10;
constexpr size_t kScratchCap = size_t(4) << 20;
constexpr int kScratchSlots = 4;
struct Taken {
  void* block;  // null when memory ran out
  int slot;     // the slot whose block it is, or -1: from the heap
};
// At least bytes.
Taken TakeBuffer(size_t bytes);
// Returns a slot's block to its slot and frees anything else (null too).
void GiveBack(Taken taken);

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
  // Throws std::bad_alloc when the memory cannot be had.
  static HeapBuffer ForOutput(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const Taken taken = TakeBuffer((count ? count : 1) * sizeof(T));
    if (!taken.block) throw std::bad_alloc();
    HeapBuffer buffer;
    buffer.data_ = static_cast<T*>(taken.block);
    buffer.slot_ = taken.slot;
    buffer.count_ = count;
    return buffer;
  }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  HeapBuffer(HeapBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        count_(std::exchange(other.count_, 0)),
        slot_(std::exchange(other.slot_, -1)) {}
  HeapBuffer& operator=(HeapBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(slot_, other.slot_);
    return *this;
  }
  ~HeapBuffer() { GiveBack({data_, slot_}); }

  bool ok() const { return data_ != nullptr; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t count_ = 0;
  int slot_ = -1;  // a scratch slot's block (ForOutput only)
};

// Room for a method's output, left unset as HeapBuffer::ForOutput leaves it.
// Up to kOutputInBytes bytes it is inside the object, on the method's stack:
// a short call's result then costs no allocation and no free, which at 16
// bytes cost more than the encoding itself. Larger outputs come from
// HeapBuffer::ForOutput and fail as it does.
constexpr size_t kOutputInBytes = 512;
template <typename T = uint8_t>
class OutputBuffer {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr size_t kInUnits = kOutputInBytes / sizeof(T);

 public:
  explicit OutputBuffer(size_t count) : count_(count) {
    if (count > kInUnits) {
      heap_ = HeapBuffer<T>::ForOutput(count);
      data_ = heap_.data();
    }
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  OutputBuffer(OutputBuffer&& other) noexcept : heap_(std::move(other.heap_)), count_(other.count_) {
    if (heap_.ok())
      data_ = heap_.data();
    else
      std::memcpy(in_, other.in_, count_ * sizeof(T));
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  HeapBuffer<T> heap_;
  size_t count_;
  T in_[kInUnits];
  T* data_ = in_;
};

}  // namespace qzt::internal
