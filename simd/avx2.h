// The 32-byte AVX2 vector and the operations the kernels' block loops use, as
// the struct Avx2. Included inside a QZT_BEGIN_LEVEL region of a level with
// AVX2 (no guard: once per level).
struct Avx2 {
  using V = __m256i;
  static constexpr size_t kBytes = 32;
  static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static V Splat(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V SubSat(V a, V b) { return _mm256_subs_epu8(a, b); }
  static V Eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V LowNibbles(V v) { return And(v, Splat(0x0F)); }
  static V HighNibbles(V v) { return And(_mm256_srli_epi16(v, 4), Splat(0x0F)); }
  // A 16-byte table in both lanes, for Lookup, which works within each lane.
  static V Table(const uint8_t* table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
  }
  static V Lookup(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  static V LanesBefore(V cur, V prev) { return _mm256_permute2x128_si256(prev, cur, 0x21); }
  template <int K>
  static V Back(V cur, V before) { return _mm256_alignr_epi8(cur, before, 16 - K); }
  static uint32_t Bits(V mask) { return static_cast<uint32_t>(_mm256_movemask_epi8(mask)); }
  static bool AnyHighBit(V v) { return _mm256_movemask_epi8(v) != 0; }
  static bool AnyByteSet(V v) { return !_mm256_testz_si256(v, v); }
  static size_t FirstSetByte(V v) {
    return size_t(std::countr_zero(~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())))));
  }
};
