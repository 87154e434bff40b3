// The 16-byte SSE vector and the operations the kernels' block loops use, as
// the struct Sse. Included inside a QZT_BEGIN_LEVEL region (no guard: once per
// level), so that its operations are compiled for that level; an operation
// the level lacks (Lookup below SSSE3) fails to compile where it is used.
struct Sse {
  using V = __m128i;
  static constexpr size_t kBytes = 16;
  static V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static void StoreLow8(void* p, V v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
  // a and b interleaved byte by byte into 32 bytes at p: a0 b0 a1 b1 ...
  static void StoreInterleaved(void* p, V a, V b) {
    Store(p, _mm_unpacklo_epi8(a, b));
    Store(static_cast<uint8_t*>(p) + 16, _mm_unpackhi_epi8(a, b));
  }
  // The 32 bytes at p split into the even bytes (first) and the odd ones.
  static void LoadDeinterleaved(const void* p, V& first, V& second) {
    const V a = Load(p), b = Load(static_cast<const uint8_t*>(p) + 16);
    const V low = _mm_set1_epi16(0x00FF);
    first = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    second = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
  }
  static V Splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static V Zero() { return _mm_setzero_si128(); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(b, a); }  // a and not b
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Add(V a, V b) { return _mm_add_epi8(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi8(a, b); }
  static V SubSat(V a, V b) { return _mm_subs_epu8(a, b); }
  static V Eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  // Bytes of yes where mask (0x00 or 0xFF per byte) is set, of no elsewhere.
  static V Select(V mask, V yes, V no) { return Or(And(mask, yes), AndNot(no, mask)); }
  static V LowNibbles(V v) { return And(v, Splat(0x0F)); }
  static V HighNibbles(V v) { return And(_mm_srli_epi16(v, 4), Splat(0x0F)); }
  // Each byte, all below 16, times 16.
  static V NibblesUp(V v) { return _mm_slli_epi16(v, 4); }
  static V Table(const uint8_t* table) { return _mm_load_si128(reinterpret_cast<const __m128i*>(table)); }
  // Byte k of table at index byte k (0..15), 0 where the index is 0x80.
  static V Lookup(V table, V index) { return _mm_shuffle_epi8(table, index); }
  // The low eight bytes of a, then those of b; the high eight of each.
  static V LowHalves(V a, V b) { return _mm_unpacklo_epi64(a, b); }
  static V HighHalves(V a, V b) { return _mm_unpackhi_epi64(a, b); }
  static V LanesBefore(V, V prev) { return prev; }
  // The 16 bytes that end K bytes before the end of cur, read across before.
  template <int K>
  static V Back(V cur, V before) { return _mm_alignr_epi8(cur, before, 16 - K); }
  // Bit k set when byte k of mask (0x00 or 0xFF per byte) is set, and back.
  static unsigned Bits(V mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
  static V BytesOfBits(unsigned m) {
    const V spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(m)),
                                      _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const V bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
  }
  // The first set byte of mask (0x00 or 0xFF per byte), 16 when none is.
  static size_t FirstMarked(V mask) { return size_t(std::countr_zero(Bits(mask) | 0x10000u)); }
  static bool AnyHighBit(V v) { return _mm_movemask_epi8(v) != 0; }
  static bool AnyByteSet(V v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF; }
  static size_t FirstSetByte(V v) {
    return size_t(std::countr_zero(~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())))));
  }
};
