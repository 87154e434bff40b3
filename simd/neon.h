// The 16-byte NEON vector and the operations the kernels' block loops use, as
// the struct Neon, with the same meaning as those of the struct Sse
// (simd/sse.h). Included inside the neon level's region (no guard); needs
// simd/neon_masks.h.
struct Neon {
  using V = uint8x16_t;
  static constexpr size_t kBytes = 16;
  static V Load(const void* p) { return vld1q_u8(static_cast<const uint8_t*>(p)); }
  static void Store(void* p, V v) { vst1q_u8(static_cast<uint8_t*>(p), v); }
  static void StoreLow8(void* p, V v) { vst1_u8(static_cast<uint8_t*>(p), vget_low_u8(v)); }
  // a and b interleaved byte by byte into 32 bytes at p: a0 b0 a1 b1 ...
  static void StoreInterleaved(void* p, V a, V b) { vst2q_u8(static_cast<uint8_t*>(p), (uint8x16x2_t{{a, b}})); }
  // The 32 bytes at p split by one vld2q_u8 into the even bytes (first) and the odd ones (second).
  static void LoadDeinterleaved(const void* p, V& first, V& second) {
    const uint8x16x2_t pairs = vld2q_u8(static_cast<const uint8_t*>(p));
    first = pairs.val[0];
    second = pairs.val[1];
  }
  static V Splat(uint8_t b) { return vdupq_n_u8(b); }
  static V Zero() { return vdupq_n_u8(0); }
  static V And(V a, V b) { return vandq_u8(a, b); }
  // a and not b, as in Sse: vbicq_u8 clears in a the bits set in b.
  static V AndNot(V a, V b) { return vbicq_u8(a, b); }
  static V Or(V a, V b) { return vorrq_u8(a, b); }
  static V Xor(V a, V b) { return veorq_u8(a, b); }
  static V Add(V a, V b) { return vaddq_u8(a, b); }
  static V Sub(V a, V b) { return vsubq_u8(a, b); }
  static V SubSat(V a, V b) { return vqsubq_u8(a, b); }
  static V Eq(V a, V b) { return vceqq_u8(a, b); }
  static V Select(V mask, V yes, V no) { return vbslq_u8(mask, yes, no); }
  static V LowNibbles(V v) { return vandq_u8(v, vdupq_n_u8(0x0F)); }
  // The shift works on each byte, so no mask is needed as in Sse's 16-bit shift.
  static V HighNibbles(V v) { return vshrq_n_u8(v, 4); }
  static V NibblesUp(V v) { return vshlq_n_u8(v, 4); }
  static V Table(const uint8_t* table) { return vld1q_u8(table); }
  // vqtbl1q_u8 gives 0 for any index of 16 or more, 0x80 included.
  static V Lookup(V table, V index) { return vqtbl1q_u8(table, index); }
  static V LowHalves(V a, V b) { return vcombine_u8(vget_low_u8(a), vget_low_u8(b)); }
  static V HighHalves(V a, V b) { return vcombine_u8(vget_high_u8(a), vget_high_u8(b)); }
  // One 16-byte lane, so the lane before is the whole of prev.
  static V LanesBefore(V, V prev) { return prev; }
  template <int K>
  static V Back(V cur, V before) { return vextq_u8(before, cur, 16 - K); }
  static unsigned Bits(V mask) { return BitMask16(mask); }
  static V BytesOfBits(unsigned m) { return BytesOfMask16(m); }
  static size_t FirstMarked(V mask) { return qzt::FirstSetByte(mask); }
  static bool AnyHighBit(V v) { return vmaxvq_u8(v) >= 0x80; }
  static bool AnyByteSet(V v) { return qzt::AnyByteSet(v); }
  // vtstq_u8 turns every nonzero byte into 0xFF, so the mask search applies; 16 when v is all
  // zero.
  static size_t FirstSetByte(V v) { return qzt::FirstSetByte(vtstq_u8(v, v)); }
};
