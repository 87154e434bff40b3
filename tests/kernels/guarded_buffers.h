// Buffers that end right before an inaccessible page, for tests that a fast
// kernel never reads past its input or writes past its output room.
#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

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
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    void* base = VirtualAlloc(nullptr, kArea + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!base) throw std::bad_alloc();
    DWORD before;
    if (!VirtualProtect(static_cast<uint8_t*>(base) + kArea, page, PAGE_NOACCESS, &before))
      throw std::runtime_error("cannot protect the guard page");
#else
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* base = mmap(nullptr, kArea + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    if (mprotect(static_cast<uint8_t*>(base) + kArea, page, PROT_NONE) != 0)
      throw std::runtime_error("cannot protect the guard page");
#endif
    areas[slot] = static_cast<uint8_t*>(base);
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
