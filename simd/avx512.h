// The 64-byte AVX-512 vector and the operations the kernels' block loops use,
// as the struct Avx512. Included inside a QZT_BEGIN_LEVEL region of a level
// with AVX-512 BW (no guard: once per level).
struct Avx512 {
  using V = __m512i;
  static constexpr size_t kBytes = 64;
  static V Load(const void* p) { return _mm512_loadu_si512(p); }
  static void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
  static V Splat(uint8_t b) { return _mm512_set1_epi8(static_cast<char>(b)); }
  static V And(V a, V b) { return _mm512_and_si512(a, b); }
  static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  static V SubSat(V a, V b) { return _mm512_subs_epu8(a, b); }
  static V Eq(V a, V b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }
  // Bit k set when byte k of mask (0x00 or 0xFF per byte) is set.
  static uint64_t Bits(V mask) { return _mm512_movepi8_mask(mask); }
  static V LowNibbles(V v) { return And(v, Splat(0x0F)); }
  static V HighNibbles(V v) { return And(_mm512_srli_epi16(v, 4), Splat(0x0F)); }
  // A 16-byte table in every lane, for Lookup, which works within each lane.
  static V Table(const uint8_t* table) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(table)));
  }
  static V Lookup(V table, V index) { return _mm512_shuffle_epi8(table, index); }
  // (The zero-masking form with every lane set keeps the compiler from
  // warning about the plain form's undefined filler.)
  static V LanesBefore(V cur, V prev) { return _mm512_maskz_alignr_epi64(0xFF, cur, prev, 6); }
  template <int K>
  static V Back(V cur, V before) { return _mm512_alignr_epi8(cur, before, 16 - K); }
  static bool AnyHighBit(V v) { return _mm512_movepi8_mask(v) != 0; }
  static bool AnyByteSet(V v) { return _mm512_test_epi8_mask(v, v) != 0; }
  static size_t FirstSetByte(V v) { return size_t(std::countr_zero(_mm512_test_epi8_mask(v, v))); }
};
