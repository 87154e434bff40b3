// Mask combination: the mask is laid out once into a pattern of whole copies
// (or used in place when it is long), and data, pattern and for XOR2 the
// position bytes are combined in one pass, eight bytes at a time, or a vector
// at a time with AVX2 on x86-64 and NEON on arm64.
#include "bytes/bitwise.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>

#include "dispatch/cpu_features.h"
#include "simd/neon_masks.h"

namespace qzt {

namespace {

struct And {
  template <typename T>
  T operator()(T a, T b) const { return a & b; }
};
struct Or {
  template <typename T>
  T operator()(T a, T b) const { return a | b; }
};
struct Xor {
  template <typename T>
  T operator()(T a, T b) const { return a ^ b; }
};

// Byte t of the ramp is t mod 256: the position bytes of XOR2 for a run that
// starts anywhere, read from offset (start mod 256).
constexpr size_t kPatternBytes = 4096;
constexpr std::array<uint8_t, kPatternBytes + 256> kRamp = [] {
  std::array<uint8_t, kPatternBytes + 256> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}();

// The ways to combine a run: Run sets out[i] = a[i] op m[i] for i < len,
// XORed with ramp[i] when kPositions, and reads exactly len bytes of each.
// Whole 8-byte words first, then single bytes.
struct WordRuns {
  template <bool kPositions, typename Op>
  static void Run(const uint8_t* a, const uint8_t* m, const uint8_t* ramp, uint8_t* out, size_t len, Op op) {
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, m + i, 8);
      x = op(x, y);
      if constexpr (kPositions) {
        uint64_t z;
        std::memcpy(&z, ramp + i, 8);
        x ^= z;
      }
      std::memcpy(out + i, &x, 8);
    }
    for (; i < len; ++i) out[i] = static_cast<uint8_t>(op(a[i], m[i]) ^ (kPositions ? ramp[i] : 0));
  }
};

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx2)
#include "simd/avx2.h"
using W = Avx2;
#include "bytes/mask_runs_steps.inc"
QZT_END_LEVEL
#endif

#ifdef QZT_ARM64_PATHS
QZT_BEGIN_LEVEL(neon)
#include "simd/neon.h"
using W = Neon;
#include "bytes/mask_runs_steps.inc"
QZT_END_LEVEL
#endif

// Masks up to kPatternBytes are repeated, starting at offset, into as many
// whole copies as the pattern holds, so that each pass over the pattern keeps
// the mask's phase; longer masks are combined straight from their bytes. Long
// runs keep the word loop busy and the per-run tails rare.
template <bool kPositions, typename Runs, typename Op>
void Combine(std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset, uint8_t* out, Op op) {
  const size_t n = data.size(), k = mask.size();
  auto run = [&](size_t pos, const uint8_t* m, size_t len) {
    Runs::template Run<kPositions>(data.data() + pos, m, kRamp.data() + (pos & 255), out + pos, len, op);
  };
  if (k <= kPatternBytes) {
    uint8_t pattern[kPatternBytes];
    size_t period = k * (kPatternBytes / k);
    if (period > n) period = n;
    // One turn of the mask from offset, then the pattern so far copied after
    // itself: a whole number of turns each time, so the turns line up.
    size_t filled = std::min(k - offset, period);
    std::memcpy(pattern, mask.data() + offset, filled);
    const size_t wrapped = std::min(offset, period - filled);
    std::memcpy(pattern + filled, mask.data(), wrapped);
    filled += wrapped;
    while (filled < period) {
      const size_t copied = std::min(filled, period - filled);
      std::memcpy(pattern + filled, pattern, copied);
      filled += copied;
    }
    for (size_t pos = 0; pos < n; pos += period) run(pos, pattern, n - pos < period ? n - pos : period);
    return;
  }
  // A run ends where the mask wraps, and after kPatternBytes so that its
  // positions fit the ramp.
  for (size_t pos = 0, at = offset; pos < n;) {
    const size_t len = std::min({k - at, n - pos, kPatternBytes});
    run(pos, mask.data() + at, len);
    pos += len;
    at += len;
    if (at == k) at = 0;
  }
}

template <typename Runs>
void ApplyMaskWith(MaskOp op, std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset,
                   uint8_t* out) {
  switch (op) {
    case MaskOp::kAnd:
      return Combine<false, Runs>(data, mask, offset, out, And{});
    case MaskOp::kOr:
      return Combine<false, Runs>(data, mask, offset, out, Or{});
    case MaskOp::kXor:
      return Combine<false, Runs>(data, mask, offset, out, Xor{});
    case MaskOp::kXorPosition:
      return Combine<true, Runs>(data, mask, offset, out, Xor{});
  }
}

constexpr KernelPath<ApplyMaskFn> kApplyMaskList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH_OF(avx2, ApplyMaskWith, VectorRuns),
#endif
#ifdef QZT_ARM64_PATHS
    QZT_PATH_OF(neon, ApplyMaskWith, VectorRuns),
#endif
    QZT_PLAIN_PATH(ApplyMaskWith<WordRuns>)};

}  // namespace

constinit const KernelPaths<ApplyMaskFn> kApplyMaskPaths{"apply_mask", kApplyMaskList};

void ApplyMask(MaskOp op, std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset,
               uint8_t* out) {
  kApplyMaskPaths(op, data, mask, offset, out);
}

void ApplyMaskPlain(MaskOp op, std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset,
                    uint8_t* out) {
  const size_t k = mask.size();
  for (size_t i = 0; i < data.size(); ++i) {
    const uint8_t m = mask[(offset + i) % k];
    switch (op) {
      case MaskOp::kAnd:
        out[i] = data[i] & m;
        break;
      case MaskOp::kOr:
        out[i] = data[i] | m;
        break;
      case MaskOp::kXor:
        out[i] = data[i] ^ m;
        break;
      case MaskOp::kXorPosition:
        out[i] = static_cast<uint8_t>(data[i] ^ m ^ (i & 255));
        break;
    }
  }
}

size_t ReduceMaskOffset(int64_t offset, size_t k) {
  const auto K = static_cast<int64_t>(k);
  int64_t r = offset % K;
  if (r < 0) r += K;
  return static_cast<size_t>(r);
}

}  // namespace qzt
