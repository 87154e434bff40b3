// Memory blocks. Older hosts expose the size and data pointer as fields of the
// block object itself; newer ones only through accessors.
#include "plugin/memory_blocks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/errors.h"
#include "plugin/glue.h"

namespace qzt::internal {

namespace {
// Hosts from 2017.0 reach a block's size and bytes through accessors; older
// ones keep them in the block at fixed offsets (48 and 56).
bool UsesAccessors() { return rbversion_rbversion >= 2017.0; }
}  // namespace

int64_t MemoryBlockSize(REALmemoryBlock block) {
  int64_t size;
  if (UsesAccessors()) {
    size = REALMemoryBlockGetSize(block);
  } else {
    std::memcpy(&size, reinterpret_cast<const char*>(block) + kMemoryBlockSizeOffset, sizeof size);
  }
  return size < 0 ? 0 : size;
}

void* MemoryBlockData(REALmemoryBlock block) {
  if (UsesAccessors()) return REALMemoryBlockGetPtr(block);
  void* data;
  std::memcpy(&data, reinterpret_cast<const char*>(block) + kMemoryBlockDataOffset, sizeof data);
  return data;
}

void REALNewMemoryBlockWork(void* context) {
  auto* request = static_cast<REALNewMemoryBlockRequest*>(context);
  REALobject object = REALnewInstance("MemoryBlock");
  if (!object) return;
  auto block = reinterpret_cast<REALmemoryBlock>(object);
  if (auto constructor = REALLoadMemoryBlockConstructor(object)) {
    constructor(object, request->size);
    if (MemoryBlockSize(block) >= request->size) {
      request->result = block;
      return;
    }
  }
  REALUnlockObject(object);
}

REALmemoryBlock NewMemoryBlockWithBytes(const void* bytes, int64_t n) {
  char message[200] = {};
  std::snprintf(message, sizeof message, "Failed to allocate a memoryblock with %" PRId64 " bytes in size.", n);
  try {
    REALmemoryBlock block = nullptr;
    if (n < 0x7FFFFFFF) {
      block = REALNewMemoryBlockOriginal(static_cast<int32_t>(n));
    } else {
      REALNewMemoryBlockRequest request{n, nullptr};
      if (REALHasCallFunctionWithExceptionHandler()) {
        if (REALobject caught = REALCallFunctionWithExceptionHandler(REALNewMemoryBlockWork, &request))
          REALUnlockObject(caught);
      } else {
        REALNewMemoryBlockWork(&request);
      }
      block = request.result;
    }
    if (!block) {
      RaiseException("OutOfMemoryException", message);
      return nullptr;
    }
    // A block shorter than asked for is a failed allocation, never a place
    // to write n bytes into.
    void* data = MemoryBlockSize(block) >= n ? MemoryBlockData(block) : nullptr;
    if (!data) {
      REALUnlockObject(AsObject(block));
      RaiseException("OutOfMemoryException", message);
      return nullptr;
    }
    std::memcpy(data, bytes, static_cast<size_t>(n));
    return block;
  } catch (const std::bad_alloc&) {
    RaiseException("OutOfMemoryException", message);
    return nullptr;
  }
}

}  // namespace qzt::internal
