// Host memory blocks: reading their size and bytes, and creating new ones.
#pragma once

#include <cstdint>

#include "plugin/host_abi.h"

namespace qzt::internal {

// Size of a block: through "memoryBlockGetSize" from host 2017.0 on, else the
// block's own field; negative counts as 0.
int64_t MemoryBlockSize(REALmemoryBlock block);
// Its bytes: through "memoryBlockGetPtr" from 2017.0 on, else its own field.
void* MemoryBlockData(REALmemoryBlock block);

// A new block holding a copy of n bytes (n >= 1). On failure raises
// "OutOfMemoryException" with "Failed to allocate a memoryblock with N bytes
// in size." and returns null.
REALmemoryBlock NewMemoryBlockWithBytes(const void* bytes, int64_t n);

struct REALNewMemoryBlockRequest {
  int64_t size;
  REALmemoryBlock result;
};
// Creates a "MemoryBlock" object through its constructor; fills request->result
// with it when it holds at least the requested size.
void REALNewMemoryBlockWork(void* request);

}  // namespace qzt::internal
