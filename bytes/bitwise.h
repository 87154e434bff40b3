// Bitwise combination of a data string with a repeating mask: AND, OR, XOR
// from a starting mask offset, and XOR that also mixes in the byte position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dispatch/kernel_paths.h"

namespace qzt {

enum class MaskOp { kAnd, kOr, kXor, kXorPosition };

// Writes data.size() bytes to out: out[i] = data[i] op mask[(offset + i) mod k]
// with k = mask.size(); kXorPosition also XORs in i mod 256. The mask must not
// be empty and offset must be below k. Whole 8-byte words are combined where
// they fit, and nothing past the data or the mask is read.
// Example: 0xFF 0x0F 0xF0 AND the mask 0x3C gives 0x3C 0x0C 0x30.
void ApplyMask(MaskOp op, std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset,
               uint8_t* out);
// ApplyMask on each instruction-set path (AVX2: 64 bytes a step; NEON:
// sixteen bytes a step; scalar: 8-byte words). ApplyMask runs the path chosen
// for this process; tests run each one the processor has.
using ApplyMaskFn = void(MaskOp op, std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset,
                         uint8_t* out);
extern const KernelPaths<ApplyMaskFn> kApplyMaskPaths;
// The same by its definition, one byte at a time.
void ApplyMaskPlain(MaskOp op, std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset,
                    uint8_t* out);

// A mask offset reduced into 0 .. k - 1 (k >= 1); negative offsets count from
// the end, so -1 is the last mask byte.
size_t ReduceMaskOffset(int64_t offset, size_t k);

}  // namespace qzt
