// Printable-string extraction: the plain run scanner, the block scanner that
// reads runs off byte masks, and the GetStringsFromDataQZT overloads, which
// build each kept run straight from the input bytes.
#include "bytes/string_extraction.h"

#include <array>
#include <bit>
#include <cstring>

#include "bytes/utf8_repair.h"
#include "dispatch/cpu_features.h"

#ifdef QZT_X86_PATHS
#include <immintrin.h>
#endif

namespace qzt {

namespace {
// Single-byte printable units; bytes 0x80 and up are judged as UTF-8.
constexpr std::array<bool, 128> kPrintableAscii = [] {
  std::array<bool, 128> t{};
  t['\t'] = t['\n'] = t['\r'] = true;
  for (unsigned b = 0x20; b <= 0x7E; ++b) t[b] = true;
  return t;
}();
}  // namespace

bool NextTextRun(const uint8_t* in, size_t n, int64_t minLength, size_t* pos, TextRun* run) {
  const size_t atLeast = minLength > 0 ? static_cast<size_t>(minLength) + 1 : 1;
  size_t i = *pos;
  while (i < n) {
    const size_t start = i;
    bool visible = false;
    while (i < n) {
      const uint8_t b = in[i];
      if (b < 0x80) {
        if (!kPrintableAscii[b]) break;
        visible |= b > 0x20;
        ++i;
      } else {
        const size_t length = Utf8SequenceLength(in + i, n - i);
        if (length < 2) break;
        visible = true;
        i += length;
      }
    }
    const size_t length = i - start;
    if (i < n) ++i;  // the breaking byte belongs to no run
    if (visible && length >= atLeast) {
      *pos = i;
      *run = {start, length};
      return true;
    }
  }
  *pos = i;
  return false;
}

namespace {
// Masks of one 64-byte block, bit k for byte k: printable single bytes,
// blank bytes (TAB, LF, CR, space), and the starts of well-formed 2-, 3- and
// 4-byte sequences whose bytes all lie in the block and the three after it.
struct BlockMasks {
  uint64_t printable = 0, blank = 0, starts2 = 0, starts3 = 0, starts4 = 0;
};

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(sse2)
// Signed byte compares: bytes from 0x80 up are -128 to -1, so that one
// compare pair tests a range of lead or continuation bytes.
inline __m128i Gt(__m128i v, int b) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(b))); }
inline __m128i Lt(__m128i v, int b) { return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(b)), v); }
inline __m128i Eq(__m128i v, int b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); }
inline __m128i At(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline uint64_t Bits(__m128i v) { return static_cast<uint16_t>(_mm_movemask_epi8(v)); }

// Reads p[0, 67).
BlockMasks Classify64(const uint8_t* p) {
  BlockMasks m;
  uint64_t high = 0;
  for (unsigned k = 0; k < 64; k += 16) {
    const __m128i v = At(p + k);
    const __m128i controls = _mm_or_si128(_mm_or_si128(Eq(v, '\t'), Eq(v, '\n')), Eq(v, '\r'));
    m.printable |= Bits(_mm_or_si128(_mm_and_si128(Gt(v, 0x1F), Lt(v, 0x7F)), controls)) << k;
    m.blank |= Bits(_mm_or_si128(Eq(v, ' '), controls)) << k;
    high |= Bits(v) << k;
  }
  if (high == 0) return m;
  for (unsigned k = 0; k < 64; k += 16) {
    const __m128i v = At(p + k), v1 = At(p + k + 1);
    const __m128i c1 = Lt(v1, -64), c2 = Lt(At(p + k + 2), -64), c3 = Lt(At(p + k + 3), -64);  // 80..BF
    // The leads whose second byte has narrower bounds: E0 (A0..), ED (..9F),
    // F0 (90..), F4 (..8F).
    const __m128i badSecond =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(Eq(v, 0xE0), Lt(v1, -96)), _mm_and_si128(Eq(v, 0xED), Gt(v1, -97))),
                     _mm_or_si128(_mm_and_si128(Eq(v, 0xF0), Lt(v1, -112)), _mm_and_si128(Eq(v, 0xF4), Gt(v1, -113))));
    const __m128i second = _mm_andnot_si128(badSecond, c1);
    m.starts2 |= Bits(_mm_and_si128(_mm_and_si128(Gt(v, -63), Lt(v, -32)), c1)) << k;                   // C2..DF
    m.starts3 |= Bits(_mm_and_si128(_mm_and_si128(Gt(v, -33), Lt(v, -16)), _mm_and_si128(second, c2))) << k;  // E0..EF
    m.starts4 |= Bits(_mm_and_si128(_mm_and_si128(Gt(v, -17), Lt(v, -11)),
                                    _mm_and_si128(second, _mm_and_si128(c2, c3)))) << k;  // F0..F4
  }
  return m;
}
QZT_END_LEVEL

// The same masks with AVX-512: each test covers the whole block at once.
QZT_BEGIN_LEVEL(avx512bw)
inline uint64_t Equal64(__m512i v, int b) { return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(b))); }
// Bytes from low to high, unsigned.
inline uint64_t Within64(__m512i v, int low, int high) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(low))),
                                _mm512_set1_epi8(static_cast<char>(high - low)));
}
inline __m512i At64(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Reads p[0, 67).
BlockMasks Classify64Avx512(const uint8_t* p) {
  const __m512i v = At64(p);
  BlockMasks m;
  const uint64_t controls = Equal64(v, '\t') | Equal64(v, '\n') | Equal64(v, '\r');
  m.printable = Within64(v, 0x20, 0x7E) | controls;
  m.blank = Equal64(v, ' ') | controls;
  if (_mm512_movepi8_mask(v) == 0) return m;
  const __m512i v1 = At64(p + 1);
  const uint64_t c1 = Within64(v1, 0x80, 0xBF), c2 = Within64(At64(p + 2), 0x80, 0xBF),
                 c3 = Within64(At64(p + 3), 0x80, 0xBF);
  // The leads whose second byte has narrower bounds: E0 (A0..), ED (..9F),
  // F0 (90..), F4 (..8F).
  const uint64_t badSecond = (Equal64(v, 0xE0) & Within64(v1, 0x80, 0x9F)) |
                             (Equal64(v, 0xED) & Within64(v1, 0xA0, 0xBF)) |
                             (Equal64(v, 0xF0) & Within64(v1, 0x80, 0x8F)) |
                             (Equal64(v, 0xF4) & Within64(v1, 0x90, 0xBF));
  const uint64_t second = c1 & ~badSecond;
  m.starts2 = Within64(v, 0xC2, 0xDF) & c1;
  m.starts3 = Within64(v, 0xE0, 0xEF) & second & c2;
  m.starts4 = Within64(v, 0xF0, 0xF4) & second & c2 & c3;
  return m;
}
QZT_END_LEVEL
#endif
}  // namespace

TextRuns::TextRuns(const uint8_t* in, size_t n, int64_t minLength, TextRunsRefillFn* refill)
    : in_(in),
      n_(n),
      minLength_(minLength),
      refill_(refill) {}

bool TextRuns::RefillPlain(TextRuns& t, TextRun* run) { return NextTextRun(t.in_, t.n_, t.minLength_, &t.pos_, run); }

#ifdef QZT_X86_PATHS
bool TextRuns::ScanBlock(bool wide) {
  if (next_ >= n_) return false;
  const size_t base = next_;
  next_ += 64;
  const size_t rest = n_ - base;
  BlockMasks m;
  const uint8_t* block = in_ + base;
  uint8_t tail[67] = {};
  if (rest < 67) {  // the last bytes, copied so that no load reads past the input; a zero is no continuation byte
    std::memcpy(tail, in_ + base, rest);
    block = tail;
  }
  m = wide ? avx512bw::Classify64Avx512(block) : sse2::Classify64(block);
  // Bytes past the end of the data are zeros: breaking bytes.
  const uint64_t good = m.printable | m.starts2 | m.starts2 << 1 | m.starts3 | m.starts3 << 1 | m.starts3 << 2 |
                        m.starts4 | m.starts4 << 1 | m.starts4 << 2 | m.starts4 << 3 | spill_;
  spill_ = m.starts2 >> 63 | m.starts3 >> 63 | m.starts3 >> 62 | m.starts4 >> 63 | m.starts4 >> 62 | m.starts4 >> 61;
  const uint64_t visible = good & ~m.blank;
  const uint64_t before = good << 1 | uint64_t{inRun_};  // bit k: byte k - 1 is in a run
  uint64_t starts = good & ~before;
  uint64_t ends = ~good & before;  // the breaking byte after each run
  unsigned count = 0;
  // Runs pair an end with the start before it; a run carried in from the
  // last block has its start there.
  size_t start = runStart_;
  uint64_t from = ~uint64_t{0};  // the run's bytes in this block are those from here below its end
  bool seen = runVisible_;
  if (!inRun_ && starts) {
    const unsigned k = static_cast<unsigned>(std::countr_zero(starts));
    starts &= starts - 1;
    start = base + k;
    from = ~uint64_t{0} << k;
    seen = false;
  }
  while (ends) {
    const unsigned e = static_cast<unsigned>(std::countr_zero(ends));
    ends &= ends - 1;
    const uint64_t below = (uint64_t{1} << e) - 1;
    // Written without branches: whether a run of random data is kept is a
    // coin toss a predictor would lose.
    const size_t length = base + e - start;
    const unsigned kept = (unsigned{seen} | unsigned{(visible & below & from) != 0}) & unsigned{length >= atLeast_};
    runs_[count] = {start, length};
    count += kept;
    // The next run, if any; its end follows in this block or a later one.
    const unsigned k = static_cast<unsigned>(std::countr_zero(starts | uint64_t{1} << 63));
    starts &= starts - 1;
    start = base + k;
    from = ~uint64_t{0} << k;
    seen = false;
  }
  // What is left open runs into the next block: the run begun at the last
  // start, or the one carried in when this block ended none.
  head_ = 0;
  count_ = count;
  inRun_ = (good >> 63) != 0;
  if (inRun_) {
    runVisible_ = seen || (visible & from) != 0;
    runStart_ = start;
  }
  return true;
}

bool TextRuns::RefillByBlocks(TextRuns& t, TextRun* run) { return t.RefillFromBlocks(run, false); }
bool TextRuns::RefillByBlocksAvx512(TextRuns& t, TextRun* run) { return t.RefillFromBlocks(run, true); }
namespace {
// The block classification each refill runs is the one of its level.
QZT_BEGIN_LEVEL(sse2)
constexpr TextRunsRefillFn* Refill = TextRuns::RefillByBlocks;
QZT_END_LEVEL
QZT_BEGIN_LEVEL(avx512bw)
constexpr TextRunsRefillFn* Refill = TextRuns::RefillByBlocksAvx512;
QZT_END_LEVEL
}  // namespace

bool TextRuns::RefillFromBlocks(TextRun* run, bool wide) {
  while (ScanBlock(wide))
    if (count_ > 0) return Next(run);
  head_ = count_ = 0;
  if (!inRun_) return false;
  // A run that reaches the very end of the data.
  inRun_ = false;
  const size_t length = n_ - runStart_;
  if (!runVisible_ || length < atLeast_) return false;
  *run = {runStart_, length};
  return true;
}
#endif

namespace {
constexpr KernelPath<TextRunsRefillFn> kTextRunsList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512bw, Refill),
    QZT_PATH(sse2, Refill),
#endif
    QZT_PLAIN_PATH(TextRuns::RefillPlain)};
}  // namespace

constinit const KernelPaths<TextRunsRefillFn> kTextRunsPaths{"text_runs", kTextRunsList};

}  // namespace qzt
