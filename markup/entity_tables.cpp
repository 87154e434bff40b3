// Indexes over the entity table that turn both lookups into constant-time
// steps: a row per code point, and the names packed into integers and hashed.
#include "markup/entity_tables.h"

#include <array>

namespace qzt {

static_assert(escapecodes[kEntityRows - 1].code == kLargestEntityCode);
static_assert(kEntityRows < kNoEntityRow, "row numbers must fit the code index");

// The table is ascending and free of duplicate codes, so a walk from row r
// finds code c exactly when c's row is r or later.
constexpr std::array<uint8_t, kLargestEntityCode + 1> kEntityRowByCode = [] {
  std::array<uint8_t, kLargestEntityCode + 1> rows{};
  for (auto& r : rows) r = kNoEntityRow;
  for (size_t r = 0; r < kEntityRows; ++r) rows[escapecodes[r].code] = static_cast<uint8_t>(r);
  return rows;
}();

namespace {

// A name of 1 to 8 ASCII characters packed into one integer, first character
// lowest; no name holds a zero byte, so the length is implied.
constexpr uint64_t PackName(const char* name) {
  uint64_t key = 0;
  for (size_t k = 0; name[k] != 0; ++k) key |= uint64_t(uint8_t(name[k])) << (8 * k);
  return key;
}

// Open addressing over twice as many slots as names, so a probe seldom goes
// past its first slot; an empty slot has key 0, which no name packs to.
struct NameSlot {
  uint64_t key;
  uint32_t code;
};
constexpr size_t kNameSlotBits = 9;
static_assert((size_t{1} << kNameSlotBits) >= 2 * kEntityRows);
constexpr size_t NameSlotOf(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kNameSlotBits)); }
constexpr size_t kNameSlotMask = (size_t{1} << kNameSlotBits) - 1;
constexpr auto kCodeByName = [] {
  std::array<NameSlot, size_t{1} << kNameSlotBits> slots{};
  for (size_t r = 0; r < kEntityRows; ++r) {
    const uint64_t key = PackName(escapecodes[r].name);
    size_t s = NameSlotOf(key);
    while (slots[s].key != 0) s = (s + 1) & kNameSlotMask;
    slots[s] = {key, escapecodes[r].code};
  }
  return slots;
}();

constexpr bool NamesFitAndAreUnique() {
  for (size_t r = 0; r < kEntityRows; ++r) {
    size_t length = 0;
    while (escapecodes[r].name[length] != 0) ++length;
    if (length == 0 || length > 8) return false;
    for (size_t q = 0; q < r; ++q)
      if (PackName(escapecodes[q].name) == PackName(escapecodes[r].name)) return false;
    if (r > 0 && escapecodes[r].code <= escapecodes[r - 1].code) return false;
  }
  return true;
}
static_assert(NamesFitAndAreUnique(), "names are 1 to 8 characters, unique; codes strictly ascending");

}  // namespace

const char* LookupEntityName(uint32_t code, size_t firstRow) {
  const size_t row = EntityRowOf(code);
  return row < kEntityRows && row >= firstRow ? escapecodes[row].name : nullptr;
}

uint32_t LookupEntityKey(uint64_t key, size_t length) {
  // A zero top byte would let "lt" followed by U+0000 pass for "lt"; zero bytes
  // inside never match, as no name holds one.
  if (length == 0 || length > 8 || (key >> (8 * (length - 1))) == 0) return 0;
  for (size_t s = NameSlotOf(key);; s = (s + 1) & kNameSlotMask) {
    if (kCodeByName[s].key == key) return kCodeByName[s].code;
    if (kCodeByName[s].key == 0) return 0;
  }
}

uint32_t LookupEntityCode(const char32_t* name, size_t length) {
  if (length == 0 || length > 8) return 0;
  uint64_t key = 0;
  for (size_t k = 0; k < length; ++k) {
    if (name[k] == 0 || name[k] > 0x7F) return 0;
    key |= uint64_t(name[k]) << (8 * k);
  }
  return LookupEntityKey(key, length);
}

}  // namespace qzt
