// Mask combination: the mask is laid out once into a pattern of whole copies
// (or used in place when it is long), and data and pattern are combined eight
// bytes at a time; the four bitwise methods.
#include "bytes/bitwise.h"

#include <array>
#include <cstring>

#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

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

// out[i] = a[i] op m[i] for i < len; reads exactly len bytes of a and m.
// out may be a itself.
template <typename Op>
void CombineRun(const uint8_t* a, const uint8_t* m, uint8_t* out, size_t len, Op op) {
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, m + i, 8);
    x = op(x, y);
    std::memcpy(out + i, &x, 8);
  }
  for (; i < len; ++i) out[i] = static_cast<uint8_t>(op(a[i], m[i]));
}

constexpr size_t kPatternBytes = 256;

// Masks up to kPatternBytes are repeated, starting at offset, into as many
// whole copies as the pattern holds, so that each pass over the pattern keeps
// the mask's phase; longer masks are combined straight from their bytes.
template <typename Op>
void Combine(std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset, uint8_t* out, Op op) {
  const size_t n = data.size(), k = mask.size();
  if (k <= kPatternBytes) {
    uint8_t pattern[kPatternBytes];
    size_t period = k * (kPatternBytes / k);
    if (period > n) period = n;
    for (size_t j = 0, at = offset; j < period; ++j) {
      pattern[j] = mask[at];
      if (++at == k) at = 0;
    }
    for (size_t pos = 0; pos < n; pos += period)
      CombineRun(data.data() + pos, pattern, out + pos, n - pos < period ? n - pos : period, op);
    return;
  }
  for (size_t pos = 0, at = offset; pos < n; at = 0) {
    const size_t len = k - at < n - pos ? k - at : n - pos;
    CombineRun(data.data() + pos, mask.data() + at, out + pos, len, op);
    pos += len;
  }
}

constexpr std::array<uint8_t, 256> kPositions = [] {
  std::array<uint8_t, 256> t{};
  for (size_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}();

}  // namespace

void ApplyMask(MaskOp op, std::span<const uint8_t> data, std::span<const uint8_t> mask, size_t offset,
               uint8_t* out) {
  switch (op) {
    case MaskOp::kAnd:
      return Combine(data, mask, offset, out, And{});
    case MaskOp::kOr:
      return Combine(data, mask, offset, out, Or{});
    case MaskOp::kXor:
      return Combine(data, mask, offset, out, Xor{});
    case MaskOp::kXorPosition:
      Combine(data, mask, offset, out, Xor{});
      for (size_t pos = 0; pos < data.size(); pos += 256) {
        const size_t len = data.size() - pos < 256 ? data.size() - pos : 256;
        CombineRun(out + pos, kPositions.data(), out + pos, len, Xor{});
      }
      return;
  }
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

namespace {
// Empty data or an empty mask gives the empty string, as does a failed
// allocation; the result is raw bytes (tagged ASCII when every byte is).
REALstring MaskMethod(MaskOp op, REALstring data, REALstring mask, int64_t maskOffset) {
  if (!data || !mask) return nullptr;
  rbData d(data), m(mask);
  if (d.empty() || m.empty()) return nullptr;
  HeapBuffer<> out(d.size());
  if (!out.ok()) return nullptr;
  ApplyMask(op, {d.data(), d.size()}, {m.data(), m.size()}, ReduceMaskOffset(maskOffset, m.size()), out.data());
  return REALBuildUnicodeString(out.data(), d.length(), enc::kUnknown);
}
}  // namespace

REALstring StringAND(REALstring a, REALstring b) { return MaskMethod(MaskOp::kAnd, a, b, 0); }
REALstring StringOR(REALstring a, REALstring b) { return MaskMethod(MaskOp::kOr, a, b, 0); }
REALstring StringXOR(REALstring data, REALstring xorMask, int64_t maskOffset) {
  return MaskMethod(MaskOp::kXor, data, xorMask, maskOffset);
}
REALstring StringXOR2(REALstring data, REALstring xorMask, int64_t maskOffset) {
  return MaskMethod(MaskOp::kXorPosition, data, xorMask, maskOffset);
}
