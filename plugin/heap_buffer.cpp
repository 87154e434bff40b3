// The scratch blocks behind TakeBuffer and GiveBack: a few slots for the whole
// process, each taken by one call at a time through an atomic flag. Slots
// are not kept per thread because a thread-local object with a destructor
// costs the C library an allocation on its first use in each thread, and
// glibc ends the process when that allocation fails.
#include "plugin/heap_buffer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>

namespace qzt::internal {

namespace {
struct Slot {
  std::atomic<bool> taken{false};
  // Written only by the call that holds the slot; capacity is also read,
  // as a hint, by calls looking for a slot.
  void* block = nullptr;
  std::atomic<size_t> capacity{0};
};
// Released when the library is unloaded.
struct Slots {
  Slot slot[kScratchSlots];
  ~Slots() {
    for (Slot& s : slot) std::free(s.block);
  }
};
Slots gSlots;

// Takes the first free slot that holds at least bytes, else the first free
// slot, or none.
int TakeSlot(size_t bytes) {
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < kScratchSlots; ++k) {
      Slot& s = gSlots.slot[k];
      const auto enough = [&] { return pass == 1 || s.capacity.load(std::memory_order_relaxed) >= bytes; };
      if (s.taken.load(std::memory_order_relaxed) || !enough()) continue;
      if (s.taken.exchange(true, std::memory_order_acquire)) continue;
      if (enough()) return k;  // checked again now that the slot is this call's
      s.taken.store(false, std::memory_order_release);
    }
  return -1;
}
}  // namespace

Taken TakeBuffer(size_t bytes) {
  if (bytes < kScratchFrom || bytes > kScratchCap) return {std::malloc(bytes), -1};
  const int k = TakeSlot(bytes);
  if (k < 0) return {std::malloc(bytes), -1};  // every slot is in use
  Slot& slot = gSlots.slot[k];
  if (slot.capacity.load(std::memory_order_relaxed) < bytes) {
    const size_t capacity = std::min(std::bit_ceil(bytes), kScratchCap);
    void* block = std::malloc(capacity);
    if (!block) {
      slot.taken.store(false, std::memory_order_release);
      return {nullptr, -1};
    }
    std::free(slot.block);
    slot.block = block;
    slot.capacity.store(capacity, std::memory_order_relaxed);
  }
  return {slot.block, k};
}

void GiveBack(Taken taken) {
  if (taken.slot < 0)
    std::free(taken.block);
  else
    gSlots.slot[taken.slot].taken.store(false, std::memory_order_release);
}

}  // namespace qzt::internal
