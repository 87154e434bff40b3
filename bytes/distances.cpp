// String distances: the kernels over code points and the two registered
// methods, which read both strings through their UTF-32 views.
#include "bytes/distances.h"

#include <algorithm>
#include <bit>
#include <limits>

#ifdef QZT_X86_PATHS
#include <immintrin.h>
#endif

namespace qzt {

namespace {
constexpr double kBoostThreshold = 0.7;
constexpr double kPrefixScale = 0.1;
constexpr size_t kLongestPrefix = 4;
}  // namespace

namespace {

// Greedy matching, plain form: every code point of a takes the first free
// equal code point of b inside its window.
size_t MatchInWindows(std::u32string_view a, std::u32string_view b, size_t window, uint8_t* matchedA,
                      uint8_t* matchedB) {
  size_t m = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t end = std::min(i + window + 1, b.size());
    for (size_t j = i > window ? i - window : 0; j < end; ++j) {
      if (!matchedB[j] && a[i] == b[j]) {
        matchedA[i] = matchedB[j] = 1;
        ++m;
        break;
      }
    }
  }
  return m;
}

// The same matching through an index of b: per distinct code point a cursor
// (open addressing, at most two thirds full), and per position the next
// position of the same code point. Windows only move right, and the positions
// of one code point that are taken are always the first free ones inside a
// window, so a cursor that only moves forward finds the first free one: what
// lies before it is taken or has left every later window. Linear in the
// lengths.
struct CursorSlot {
  char32_t key;
  uint32_t cursor;  // kFreeSlot for a free slot, nb when none is left
};
constexpr uint32_t kFreeSlot = ~uint32_t{0};

size_t CursorSlots(size_t nb) {
  size_t slots = 16;
  while (slots < nb + nb / 2) slots *= 2;
  return slots;
}

size_t MatchThroughIndex(std::u32string_view a, std::u32string_view b, size_t window, uint8_t* matchedA,
                         uint8_t* matchedB, uint64_t* index) {
  const size_t nb = b.size(), slots = CursorSlots(nb);
  unsigned bits = 0;
  while ((size_t{1} << bits) < slots) ++bits;
  auto* table = reinterpret_cast<CursorSlot*>(index);
  auto* next = reinterpret_cast<uint32_t*>(table + slots);
  std::fill(table, table + slots, CursorSlot{0, kFreeSlot});
  auto slotOf = [&](char32_t c) {
    size_t k = static_cast<size_t>((uint64_t{c} * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    while (table[k].cursor != kFreeSlot && table[k].key != c) k = (k + 1) & (slots - 1);
    return k;
  };
  for (size_t j = nb; j-- > 0;) {
    CursorSlot& slot = table[slotOf(b[j])];
    next[j] = slot.cursor == kFreeSlot ? static_cast<uint32_t>(nb) : slot.cursor;
    slot = CursorSlot{b[j], static_cast<uint32_t>(j)};
  }

  size_t m = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    CursorSlot& slot = table[slotOf(a[i])];
    if (slot.cursor == kFreeSlot) continue;
    const size_t lo = i > window ? i - window : 0;
    const size_t end = std::min(i + window + 1, nb);
    size_t k = slot.cursor;
    while (k < nb && k < lo) k = next[k];  // nb ends every chain
    if (k < end) {
      matchedA[i] = matchedB[k] = 1;
      ++m;
      k = next[k];
    }
    slot.cursor = static_cast<uint32_t>(k);
  }
  return m;
}

}  // namespace

size_t JaroWinklerIndexBytes(size_t nb) {
  if (nb >= std::numeric_limits<uint32_t>::max()) return 0;  // positions and the end mark must fit 32 bits
  return CursorSlots(nb) * sizeof(CursorSlot) + nb * sizeof(uint32_t);
}

double JaroWinklerDistance(std::u32string_view a, std::u32string_view b, uint8_t* matchedA, uint8_t* matchedB,
                           uint64_t* index) {
  const size_t na = a.size(), nb = b.size();
  if (na == 0 || nb == 0) return na == nb ? 0.0 : 1.0;

  const size_t half = std::max(na, nb) / 2;
  const size_t window = half > 0 ? half - 1 : 0;
  const size_t m = index && JaroWinklerIndexBytes(nb) > 0
                       ? MatchThroughIndex(a, b, window, matchedA, matchedB, index)
                       : MatchInWindows(a, b, window, matchedA, matchedB);
  if (m == 0) return 1.0;

  size_t t = 0;
  for (size_t i = 0, j = 0; i < na; ++i) {
    if (!matchedA[i]) continue;
    while (!matchedB[j]) ++j;
    if (a[i] != b[j]) ++t;
    ++j;
  }
  // The order of operations and the rounded-down half count are part of the
  // contract: results are compared digit for digit.
  const double md = static_cast<double>(m);
  const double jaro =
      (static_cast<double>(m - t / 2) / md + (md / static_cast<double>(nb) + md / static_cast<double>(na))) / 3.0;
  double similarity = jaro;
  if (jaro > kBoostThreshold && a[0] == b[0]) {
    const size_t longest = std::min({na, kLongestPrefix, nb});
    size_t prefix = 1;
    while (prefix < longest && a[prefix] == b[prefix]) ++prefix;
    similarity = jaro + (1.0 - jaro) * (static_cast<double>(prefix) * kPrefixScale);
  }
  return 1.0 - similarity;
}

size_t EditDistanceRowsCells(size_t na, size_t nb) {
  const size_t shorter = std::min(na, nb);
  if (shorter >= std::numeric_limits<size_t>::max() / 3) return std::numeric_limits<size_t>::max();
  return 3 * (shorter + 1);
}

uint64_t EditDistanceRows(std::u32string_view a, std::u32string_view b, uint64_t* work) {
  // The distance is symmetric, so the rows run over the shorter string and
  // the longer one is walked once. Row i holds the distances from the first
  // i code points of the longer string to every prefix of the shorter one;
  // a swap reaches back two rows.
  const std::u32string_view s = a.size() <= b.size() ? a : b;
  const std::u32string_view l = a.size() <= b.size() ? b : a;
  const size_t ns = s.size(), nl = l.size();
  uint64_t* before = work;             // row i - 2
  uint64_t* previous = work + ns + 1;  // row i - 1
  uint64_t* current = work + 2 * (ns + 1);
  for (size_t j = 0; j <= ns; ++j) previous[j] = j;
  for (size_t i = 1; i <= nl; ++i) {
    current[0] = i;
    const char32_t li = l[i - 1];
    for (size_t j = 1; j <= ns; ++j) {
      const uint64_t cost = li == s[j - 1] ? 0 : 1;
      uint64_t d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i >= 2 && j >= 2 && li == s[j - 2] && l[i - 2] == s[j - 1]) d = std::min(d, before[j - 2] + cost);
      current[j] = d;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[ns];
}

namespace {

// The shorter string's code points, each with where it occurs: a dense id per
// distinct code point (open addressing, at most two thirds full) and its match
// masks, one 64-bit word per 64-code-point block. With fewer than
// kDenseSymbols distinct code points (text in one script, as a rule) the masks
// form a table of every id by every block, and a column of the longer string
// reads its code point's row as it is. With more, each id keeps only its
// (block, mask) entries, in block order, one per block that holds it, and a
// column scatters its code point's entries into a zeroed row of match masks,
// so the cost per column follows the blocks that hold the code point, and
// memory follows the shorter length either way.
struct SymbolSlot {
  char32_t key;
  uint32_t id;  // 0 for a free slot, else the symbol's index + 1
};

struct EditLayout {
  size_t blocks, slots;
  // Offsets in 8-byte words: state, row, slots, then the index: the table of
  // every id by every block, or in the same place the entries' masks and
  // three 4-byte arrays.
  size_t stateAt, rowAt, slotAt, maskAt, startAt, cursorAt, entryBlockAt, endWords;
};

constexpr size_t kLanes = 8;  // columns the vector path takes at a time
#ifdef QZT_X86_PATHS
// Eight columns over a band of b blocks take b + 7 vector steps, one column
// at a time takes 8 * b block steps, and a vector step costs about three
// block steps: the vector path gains from five blocks on and loses below
// four. Narrower bands (the first bands of similar strings, the edges of
// any band) are taken a column at a time, on every path.
constexpr size_t kEightColumnsFrom = 5;
#endif
constexpr uint64_t kFirstBand = 32;  // rows the first band reaches beyond the diagonals
constexpr size_t kDenseSymbols = 128;  // rows of the table: the distinct code points and one of zeros

EditLayout LayoutFor(size_t shorter) {
  EditLayout l{};
  l.blocks = (shorter + 63) / 64;
  l.slots = 16;
  while (l.slots < shorter + shorter / 2) l.slots *= 2;
  l.stateAt = 0;
  l.rowAt = l.stateAt + 4 * l.blocks;
  l.slotAt = l.rowAt + (l.blocks + kLanes) * kLanes;
  l.maskAt = l.slotAt + l.slots;
  l.startAt = 2 * (l.maskAt + shorter);  // in 4-byte units
  l.cursorAt = l.startAt + shorter + 1;
  l.entryBlockAt = l.cursorAt + shorter + 1;
  const size_t entriesEnd = (l.entryBlockAt + shorter + 2) / 2;
  const size_t tableEnd = l.maskAt + std::min(shorter + 1, kDenseSymbols) * l.blocks;
  l.endWords = std::max(entriesEnd, tableEnd);
  return l;
}

class SymbolTable {
 public:
  SymbolTable(void* work, const EditLayout& layout)
      : slots_(static_cast<SymbolSlot*>(work) + layout.slotAt), mask_(layout.slots - 1) {
    while ((size_t{1} << bits_) < layout.slots) ++bits_;
    std::fill(slots_, slots_ + layout.slots, SymbolSlot{0, 0});
  }
  // The id of c, adding it when new.
  uint32_t Add(char32_t c) {
    size_t k = SlotOf(c);
    while (slots_[k].id != 0 && slots_[k].key != c) k = (k + 1) & mask_;
    if (slots_[k].id == 0) slots_[k] = SymbolSlot{c, ++count_};
    return slots_[k].id - 1;
  }
  // The id of c, or kAbsent.
  uint32_t Find(char32_t c) const {
    for (size_t k = SlotOf(c);; k = (k + 1) & mask_) {
      if (slots_[k].id == 0) return kAbsent;
      if (slots_[k].key == c) return slots_[k].id - 1;
    }
  }
  uint32_t count() const { return count_; }
  static constexpr uint32_t kAbsent = ~uint32_t{0};

 private:
  size_t SlotOf(char32_t c) const {
    return bits_ == 0 ? 0 : static_cast<size_t>((uint64_t{c} * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }
  SymbolSlot* slots_;
  size_t mask_;
  unsigned bits_ = 0;
  uint32_t count_ = 0;
};

// Where each symbol of s occurs, block by block.
struct Occurrences {
  SymbolTable table;
  size_t blocks;
  // The table: id k's mask for block b at dense[k * blocks + b], a row of
  // zeros at id table.count() for code points s lacks. Null when s has too
  // many distinct code points; then id k's entries are [start[k],
  // start[k + 1]) of block and mask.
  const uint64_t* dense;
  const uint32_t* start;
  const uint32_t* block;
  const uint64_t* mask;
  // The first of the row of c's masks in the table.
  size_t RowOf(char32_t c) const {
    const uint32_t id = table.Find(c);
    return (id == SymbolTable::kAbsent ? table.count() : id) * blocks;
  }
};

Occurrences IndexShorter(std::u32string_view s, void* work, const EditLayout& layout) {
  auto* words = static_cast<uint64_t*>(work);
  auto* halves = static_cast<uint32_t*>(work);
  SymbolTable table(work, layout);
  uint32_t* start = halves + layout.startAt;
  uint32_t* cursor = halves + layout.cursorAt;  // first the last block seen, then the next free entry
  uint32_t* block = halves + layout.entryBlockAt;
  uint64_t* mask = words + layout.maskAt;
  const size_t ns = s.size();
  for (size_t i = 0; i < ns; ++i) {
    const uint32_t known = table.count();
    const uint32_t id = table.Add(s[i]);
    const auto b = static_cast<uint32_t>(i / 64);
    if (id == known) {
      start[id] = 0;
      cursor[id] = b;
      ++start[id];
    } else if (cursor[id] != b) {
      cursor[id] = b;
      ++start[id];
    }
  }
  const size_t blocks = (ns + 63) / 64;
  if (table.count() < kDenseSymbols) {
    std::fill(mask, mask + (table.count() + 1) * blocks, uint64_t{0});
    for (size_t i = 0; i < ns; ++i) mask[table.Find(s[i]) * blocks + i / 64] |= uint64_t{1} << (i % 64);
    return Occurrences{table, blocks, mask, nullptr, nullptr, nullptr};
  }
  uint32_t total = 0;
  for (uint32_t k = 0; k < table.count(); ++k) {
    const uint32_t entries = start[k];
    start[k] = cursor[k] = total;
    total += entries;
  }
  start[table.count()] = total;
  for (size_t i = 0; i < ns; ++i) {
    const uint32_t id = table.Find(s[i]);
    const auto b = static_cast<uint32_t>(i / 64);
    uint32_t& next = cursor[id];
    if (next == start[id] || block[next - 1] != b) {
      block[next] = b;
      mask[next] = 0;
      ++next;
    }
    mask[next - 1] |= uint64_t{1} << (i % 64);
  }
  return Occurrences{table, blocks, nullptr, start, block, mask};
}

// The column state of every block: vertical deltas as plus and minus bits, the
// diagonal-zero bits and the match mask of the previous column.
struct ColumnState {
  uint64_t *plus, *minus, *diagonal, *previousMatch;
};

// One column, block after block from the bottom of the band, carries moving
// up between them (the band's bottom is a boundary like row 0: one more than
// in the column before); matches holds the column's match masks.
void ColumnScalar(const ColumnState& st, const uint64_t* matches, size_t blocks) {
  uint64_t addCarry = 0, plusCarry = 1, minusCarry = 0, swapCarry = 0;
  for (size_t w = 0; w < blocks; ++w) {
    const uint64_t match = matches[w];
    const uint64_t vp = st.plus[w], vn = st.minus[w];
    const uint64_t crossed = ~st.diagonal[w] & match;
    const uint64_t swap = ((crossed << 1) | swapCarry) & st.previousMatch[w];
    swapCarry = crossed >> 63;
    const uint64_t term = match & vp;
    const uint64_t sum = term + vp;
    const uint64_t total = sum + addCarry;
    addCarry = (sum < term) | (total < sum);
    const uint64_t d0 = (total ^ vp) | match | vn | swap;
    const uint64_t hp = vn | ~(d0 | vp);
    const uint64_t hn = d0 & vp;
    const uint64_t hpShifted = (hp << 1) | plusCarry;
    const uint64_t hnShifted = (hn << 1) | minusCarry;
    plusCarry = hp >> 63;
    minusCarry = hn >> 63;
    st.plus[w] = hnShifted | ~(d0 | hpShifted);
    st.minus[w] = hpShifted & d0;
    st.diagonal[w] = d0;
    st.previousMatch[w] = match;
  }
}

// The masks of c in blocks first to last into row, block first at offset.
void Scatter(const Occurrences& occ, char32_t c, size_t first, size_t last, uint64_t* row, size_t stride,
             size_t offset) {
  const uint32_t id = occ.table.Find(c);
  if (id == SymbolTable::kAbsent) return;
  const uint32_t *begin = occ.block + occ.start[id], *end = occ.block + occ.start[id + 1];
  for (const uint32_t* e = first == 0 ? begin : std::lower_bound(begin, end, first); e < end && *e <= last; ++e)
    row[(*e - first) * stride + offset] = occ.mask[e - occ.block];
}

#ifdef QZT_X86_PATHS
QZT_BEGIN_LEVEL(avx512vbmi2)
// Eight columns at once along anti-diagonals: lane k works on column j + k,
// one block behind lane k - 1, so a block's state passes from lane to lane
// and its carries stay in their lane from one step to the next. The row holds
// the eight columns' match masks skewed to that order (lane k's mask for
// block b at row[(b + k) * 8 + k]) and is left zeroed, or the table gives
// them (see TableMatches). (Two or four vectors
// in a chain, sixteen or 32 columns, measured no faster.) Logic uses the
// compiler's vector operators.

// The match masks of the eight columns, in the lanes' order: either read off
// the table, a gather of one word per lane (lanes outside their column's
// blocks read nothing and get zero), or taken from the row that Scatter
// skewed, which is left zeroed.
struct TableMatches {
  const uint64_t* table;
  size_t blocks;
  int64_t at[kLanes];  // lane k: the index of its column's mask at step 0
  __m512i Load(size_t t) const {
    auto lanes = static_cast<__mmask8>(t + 1 < kLanes ? 0xFF >> (kLanes - 1 - t) : 0xFF);  // started
    if (t >= blocks) lanes &= static_cast<__mmask8>(0xFF << (t - blocks + 1));  // not yet past the last block
    const __m512i index = _mm512_add_epi64(_mm512_loadu_si512(at), _mm512_set1_epi64(static_cast<int64_t>(t)));
    return _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), lanes, index, table, 8);
  }
};
struct SkewedRowMatches {
  uint64_t* row;
  __m512i Load(size_t t) {
    const __m512i match = _mm512_loadu_si512(row + t * kLanes);
    _mm512_storeu_si512(row + t * kLanes, _mm512_setzero_si512());
    return match;
  }
};

// Lane k takes lane k - 1, lane 0 the state of the block that enters.
inline __m512i Enter(__m512i lanes, uint64_t block) {
  return _mm512_permutex2var_epi64(lanes, _mm512_setr_epi64(8, 0, 1, 2, 3, 4, 5, 6),
                                   _mm512_set1_epi64(static_cast<int64_t>(block)));
}

template <class Matches>
void EightColumnsAvx512(const ColumnState& st, Matches matches, size_t blocks) {
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi64(1);
  const __m512i topBit = _mm512_set1_epi64(static_cast<int64_t>(uint64_t{1} << 63));
  __m512i vp = zero, vn = zero, diagonal = zero, previousMatch = zero;  // last step's results
  __m512i hpBefore = topBit, hnBefore = zero, crossedBefore = zero;    // the block below's, as carries
  __mmask8 addCarry = 0;
  for (size_t t = 0; t < blocks + kLanes - 1; ++t) {
    const bool entering = t < blocks;  // past the last block, lane 0 works on nothing that is kept
    vp = Enter(vp, entering ? st.plus[t] : ~uint64_t{0});
    vn = Enter(vn, entering ? st.minus[t] : 0);
    const __m512i d0Before = Enter(diagonal, entering ? st.diagonal[t] : 0);
    const __m512i matchBefore = Enter(previousMatch, entering ? st.previousMatch[t] : 0);
    const __m512i match = matches.Load(t);

    const __m512i crossed = ~d0Before & match;
    const __m512i swap = _mm512_shldi_epi64(crossed, crossedBefore, 1) & matchBefore;
    const __m512i term = match & vp;
    const __m512i sum = _mm512_add_epi64(term, vp);
    const __mmask8 sumCarry = _mm512_cmplt_epu64_mask(sum, term);
    const __m512i total = _mm512_mask_add_epi64(sum, addCarry, sum, one);
    addCarry = sumCarry | _mm512_cmplt_epu64_mask(total, sum);
    const __m512i d0 = _mm512_ternarylogic_epi64(total ^ vp, match, vn, 0xFE) | swap;  // a | b | c
    const __m512i hp = _mm512_ternarylogic_epi64(vn, d0, vp, 0xF1);                   // a | ~(b | c)
    const __m512i hn = d0 & vp;
    const __m512i hpShifted = _mm512_shldi_epi64(hp, hpBefore, 1);
    const __m512i hnShifted = _mm512_shldi_epi64(hn, hnBefore, 1);
    vp = _mm512_ternarylogic_epi64(hnShifted, d0, hpShifted, 0xF1);
    vn = hpShifted & d0;
    diagonal = d0;
    previousMatch = match;

    if (t + 1 < kLanes) {  // lanes that have not started keep the carries of a first block
      const auto started = static_cast<__mmask8>(0xFF >> (kLanes - 1 - t));
      hpBefore = _mm512_mask_mov_epi64(topBit, started, hp);
      hnBefore = _mm512_maskz_mov_epi64(started, hn);
      crossedBefore = _mm512_maskz_mov_epi64(started, crossed);
      addCarry &= started;
    } else {
      hpBefore = hp, hnBefore = hn, crossedBefore = crossed;
      const size_t w = t + 1 - kLanes;  // lane 7 finished block w of the last column
      st.plus[w] = static_cast<uint64_t>(vp[7]);
      st.minus[w] = static_cast<uint64_t>(vn[7]);
      st.diagonal[w] = static_cast<uint64_t>(d0[7]);
      st.previousMatch[w] = static_cast<uint64_t>(match[7]);
    }
  }
}
QZT_END_LEVEL
#endif

// Columns of the longer string's code points `columns`, one after another,
// each over blocks first to last of the band st.
void ColumnsOneByOne(const Occurrences& occ, std::u32string_view columns, const ColumnState& st, uint64_t* row,
                     size_t first, size_t last) {
  const size_t count = last - first + 1;
  for (const char32_t c : columns) {
    if (occ.dense) {
      ColumnScalar(st, occ.dense + occ.RowOf(c) + first, count);
    } else {
      Scatter(occ, c, first, last, row, 1, 0);
      ColumnScalar(st, row, count);
      std::fill(row, row + count, uint64_t{0});
    }
  }
}

// Cells more than bound from both corners' diagonals, which no alignment of
// cost <= bound passes, are left out block by block: below the band its
// bottom is a boundary one more than in the column before, above it blocks
// keep the deltas they started with (one per row). Both can only raise the
// cells inside, so the result is never below the distance, and it is the
// distance when that is at most bound. The bottom's value is kept in base;
// the distance is read from the last column at the end.
// A band may give up (kBandGaveUp) where the cell at its bottom has grown,
// beyond its distance from the diagonal, by more than a third of the columns
// so far: the strings are unrelated, and a band this narrow would not do.
constexpr uint64_t kBandGaveUp = ~uint64_t{0};
template <bool eightColumns>
uint64_t InBand(std::u32string_view s, std::u32string_view l, const Occurrences& occ,
                const ColumnState& st, uint64_t* row, uint64_t bound, bool mayGiveUp) {
  const size_t ns = s.size(), nl = l.size(), blocks = (ns + 63) / 64;
  std::fill(st.plus, st.plus + blocks, ~uint64_t{0});
  std::fill(st.minus, st.minus + blocks, uint64_t{0});
  std::fill(st.diagonal, st.diagonal + blocks, uint64_t{0});
  std::fill(st.previousMatch, st.previousMatch + blocks, uint64_t{0});
  const uint64_t below = (bound + (nl - ns)) / 2, above = (bound - (nl - ns)) / 2;
  auto blockOf = [](uint64_t rowNumber) { return rowNumber == 0 ? 0 : static_cast<size_t>((rowNumber - 1) / 64); };
  int64_t base = 0;  // the cell at the band's bottom boundary, row 64 * first
  size_t first = 0, j = 0;
  auto advance = [&](size_t columns) {  // columns j + 1 to j + columns need blocks first to the returned last
    const uint64_t low = j + 1 > below ? j + 1 - below : 0;
    for (const size_t to = blocks > 0 ? std::min(blockOf(low), blocks - 1) : 0; first < to; ++first)
      base += std::popcount(st.plus[first]) - std::popcount(st.minus[first]);
    base += static_cast<int64_t>(columns);
    return std::min(blockOf(std::min<uint64_t>(j + columns + above, ns)), blocks - 1);
  };
  auto hopeless = [&] {
    const auto bottom = static_cast<int64_t>(64 * first), column = static_cast<int64_t>(j);
    return mayGiveUp && j >= 256 && base - (column > bottom ? column - bottom : bottom - column) > column / 3;
  };
#ifdef QZT_X86_PATHS
  if (eightColumns && blocks >= kEightColumnsFrom) {
    for (; j + kLanes <= nl; j += kLanes) {
      const size_t last = advance(kLanes);
      const ColumnState band{st.plus + first, st.minus + first, st.diagonal + first, st.previousMatch + first};
      if (last - first + 1 < kEightColumnsFrom) {
        ColumnsOneByOne(occ, l.substr(j, kLanes), band, row, first, last);
      } else if (occ.dense) {
        avx512vbmi2::TableMatches matches{occ.dense, last - first + 1, {}};
        for (size_t k = 0; k < kLanes; ++k)
          matches.at[k] = static_cast<int64_t>(occ.RowOf(l[j + k]) + first) - static_cast<int64_t>(k);
        avx512vbmi2::EightColumnsAvx512(band, matches, last - first + 1);
      } else {
        for (size_t k = 0; k < kLanes; ++k) Scatter(occ, l[j + k], first, last, row + k * kLanes, kLanes, k);
        avx512vbmi2::EightColumnsAvx512(band, avx512vbmi2::SkewedRowMatches{row}, last - first + 1);
      }
      if (hopeless()) return kBandGaveUp;
    }
  }
#endif
  for (; j < nl; ++j) {
    const size_t last = advance(1);
    ColumnsOneByOne(occ, l.substr(j, 1),
                    {st.plus + first, st.minus + first, st.diagonal + first, st.previousMatch + first}, row, first,
                    last);
    if (j % 64 == 0 && hopeless()) return kBandGaveUp;
  }
  const uint64_t valid = ns % 64 == 0 ? ~uint64_t{0} : (uint64_t{1} << (ns % 64)) - 1;
  for (size_t w = first; w < blocks; ++w) {
    const uint64_t keep = w + 1 == blocks ? valid : ~uint64_t{0};
    base += std::popcount(st.plus[w] & keep) - std::popcount(st.minus[w] & keep);
  }
  return static_cast<uint64_t>(base);
}

}  // namespace

size_t EditDistanceWorkBytes(size_t na, size_t nb) {
  const size_t shorter = std::min(na, nb);
  if (shorter > std::numeric_limits<uint32_t>::max() - 2) return std::numeric_limits<size_t>::max();
  return LayoutFor(shorter).endWords * sizeof(uint64_t);
}

namespace {
template <bool eightColumns>
uint64_t EditDistanceWith(std::u32string_view a, std::u32string_view b, void* work) {
  // Bit-vector form of the recurrence: bit i of each word stands for row i of
  // the column over the shorter string, 64 rows to a block. A swap is
  // possible where the previous column's diagonal grew (D0 clear) one row
  // down and the code points match crosswise. A common suffix leaves the
  // distance as it is (when the last code points match, the last cell equals
  // its diagonal neighbour, as neighbouring cells differ by at most one), and
  // so does a common prefix, the distance of the two strings reversed being
  // the same.
  std::u32string_view s = a.size() <= b.size() ? a : b;
  std::u32string_view l = a.size() <= b.size() ? b : a;
  const EditLayout layout = LayoutFor(s.size());
  size_t prefix = 0;
  while (prefix < s.size() && s[prefix] == l[prefix]) ++prefix;
  s.remove_prefix(prefix), l.remove_prefix(prefix);
  size_t suffix = 0;
  while (suffix < s.size() && s[s.size() - 1 - suffix] == l[l.size() - 1 - suffix]) ++suffix;
  s.remove_suffix(suffix), l.remove_suffix(suffix);
  const size_t ns = s.size(), nl = l.size();
  if (ns == 0) return nl;

  const Occurrences occ = IndexShorter(s, work, layout);
  const size_t blocks = (ns + 63) / 64;
  auto* words = static_cast<uint64_t*>(work);
  const ColumnState st{words + layout.stateAt, words + layout.stateAt + blocks, words + layout.stateAt + 2 * blocks,
                       words + layout.stateAt + 3 * blocks};
  uint64_t* row = words + layout.rowAt;
  std::fill(row, row + (blocks + kLanes) * kLanes, uint64_t{0});
  // Bands of growing width, a narrow one first. A band gives the distance
  // when that is at most its bound; else what it gives bounds the distance
  // from above, or it gives up on strings that look unrelated. The next band
  // is four times as wide, or as wide as that upper bound when it is less, so
  // the last band is less than four times the distance wide and the bands
  // before it cost a third of it together. Wide bands take whole columns.
  uint64_t bound = nl - ns + kFirstBand;
  for (;;) {
    const bool whole = bound >= ns / 3;
    const uint64_t distance = InBand<eightColumns>(s, l, occ, st, row, whole ? nl + ns : bound, !whole);
    if (whole || distance <= bound) return distance;
    bound = std::min(distance, 4 * bound);  // kBandGaveUp is the largest value
  }
}

#ifdef QZT_X86_PATHS
// The bands eight columns at a step; the step itself is compiled for the
// level, the loop around it is shared with the plain path.
QZT_BEGIN_LEVEL(avx512vbmi2)
constexpr EditDistanceFn* EditDistance = EditDistanceWith<true>;
QZT_END_LEVEL
#endif

constexpr KernelPath<EditDistanceFn> kEditDistanceList[] = {
#ifdef QZT_X86_PATHS
    QZT_PATH(avx512vbmi2, EditDistance),
#endif
    QZT_PLAIN_PATH(EditDistanceWith<false>)};
}  // namespace

constinit const KernelPaths<EditDistanceFn> kEditDistancePaths{"edit_distance", kEditDistanceList};

uint64_t EditDistance(std::u32string_view a, std::u32string_view b, void* work) {
  return kEditDistancePaths(a, b, work);
}

double NormalisedEditDistance(size_t na, size_t nb, uint64_t distance) {
  if (distance == 0) return 0.0;  // equal strings, two empty ones included
  if (na == 0 || nb == 0) return 1.0;
  return 1.0 / (static_cast<double>(std::min(na, nb)) / static_cast<double>(distance));
}

}  // namespace qzt
