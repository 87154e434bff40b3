// Buffers that end right before an inaccessible page, for tests that a fast
// kernel never reads past its input or writes past its output room.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace guarded {

// Two areas mapped once (for input and output), each followed by a page that
// cannot be read or written; a buffer of n bytes is placed flush against it.
constexpr size_t kArea = 64 << 10;
inline uint8_t* FlushAgainstGuard(int slot, size_t n) {
  static uint8_t* areas[2] = {};
  if (!areas[slot]) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* base = mmap(nullptr, kArea + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    areas[slot] = static_cast<uint8_t*>(base);
    mprotect(areas[slot] + kArea, page, PROT_NONE);
  }
  if (n > kArea) throw std::length_error("test input too long");
  return areas[slot] + kArea - n;
}
inline uint8_t* GuardedInput(const void* bytes, size_t n) {
  uint8_t* p = FlushAgainstGuard(0, n);
  std::memcpy(p, bytes, n);
  return p;
}
inline uint8_t* GuardedInput(const std::string& bytes) { return GuardedInput(bytes.data(), bytes.size()); }
inline uint8_t* GuardedOutput(size_t room) { return FlushAgainstGuard(1, room); }

}  // namespace guarded
