// Indexes over the entity table that turn both lookups into constant-time
// steps: a row per code point, and the names packed and sorted.
#include "markup/entity_tables.h"

#include <algorithm>
#include <array>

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

struct NameKey {
  uint64_t key;
  uint32_t code;
};
constexpr auto kCodeByName = [] {
  std::array<NameKey, kEntityRows> keys{};
  for (size_t r = 0; r < kEntityRows; ++r) keys[r] = {PackName(escapecodes[r].name), escapecodes[r].code};
  std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) { return a.key < b.key; });
  return keys;
}();

constexpr bool NamesFitAndAreUnique() {
  for (size_t r = 0; r < kEntityRows; ++r) {
    size_t length = 0;
    while (escapecodes[r].name[length] != 0) ++length;
    if (length == 0 || length > 8) return false;
    if (r > 0 && kCodeByName[r].key == kCodeByName[r - 1].key) return false;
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

uint32_t LookupEntityCode(const char32_t* name, size_t length) {
  if (length == 0 || length > 8) return 0;
  uint64_t key = 0;
  for (size_t k = 0; k < length; ++k) {
    if (name[k] == 0 || name[k] > 0x7F) return 0;
    key |= uint64_t(name[k]) << (8 * k);
  }
  const auto* it = std::lower_bound(kCodeByName.begin(), kCodeByName.end(), key,
                                    [](const NameKey& entry, uint64_t k) { return entry.key < k; });
  return it != kCodeByName.end() && it->key == key ? it->code : 0;
}
