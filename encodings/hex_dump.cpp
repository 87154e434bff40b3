// Hex dumps: the layout is sized exactly first (with overflow checks), then
// filled once from the digit string of the input followed by the filler.
#include "encodings/hex_dump.h"

#include <cstring>
#include <limits>
#include <string>

#include "encodings/hex.h"
#include "plugin/errors.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace {
// The longest string the host builds; a longer dump could never be returned.
constexpr int64_t kLongestHostString = 0x7FFFFFFF;

// a + b and a * b into *result; false, leaving it alone, when they overflow.
bool Add(int64_t a, int64_t b, int64_t* sum) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  if (b > 0 ? a > kMax - b : a < kMin - b) return false;
  *sum = a + b;
  return true;
}
bool Multiply(int64_t a, int64_t b, int64_t* product) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  if (a != 0 && b != 0) {
    const bool overflows = a > 0 ? (b > 0 ? a > kMax / b : b < kMin / a) : (b > 0 ? a < kMin / b : b < kMax / a);
    if (overflows) return false;
  }
  *product = a * b;
  return true;
}

struct Sizes {
  int64_t digits;      // 2n
  int64_t perLine;     // hexlen * linelen digit characters
  int64_t lines;
  int64_t lineLength;  // bytes of one laid-out line
  int64_t total;
};

bool ComputeSizes(size_t n, const HexDumpLayout& l, Sizes* s) {
  if (n == 0 || l.hexlen <= 0 || l.linelen <= 0 || n > static_cast<uint64_t>(INT64_MAX) / 2) return false;
  s->digits = static_cast<int64_t>(2 * n);
  int64_t spacers, line;
  if (!Multiply(l.hexlen, l.linelen, &s->perLine) ||
      !Multiply(l.linelen - 1, static_cast<int64_t>(l.spacer.size()), &spacers) ||
      !Add(static_cast<int64_t>(l.linestart.size()), s->perLine, &line) || !Add(line, spacers, &line) ||
      !Add(line, static_cast<int64_t>(l.lineend.size()), &line))
    return false;
  s->lineLength = line;
  s->lines = s->digits / s->perLine + (s->digits % s->perLine ? 1 : 0);
  return Multiply(s->lines, s->lineLength, &s->total);
}

uint8_t* Put(uint8_t* o, std::string_view text) {
  if (!text.empty()) std::memcpy(o, text.data(), text.size());
  return o + text.size();
}
}  // namespace

int64_t HexDumpLength(size_t n, const HexDumpLayout& layout) {
  Sizes s;
  return ComputeSizes(n, layout, &s) ? s.total : -1;
}

void HexDump(const uint8_t* in, size_t n, const HexDumpLayout& layout, uint8_t* out) {
  Sizes s;
  if (!ComputeSizes(n, layout, &s)) return;
  const std::string_view filler = layout.filler.empty() ? std::string_view("0") : layout.filler;
  // The digits, then enough filler to complete the last line.
  std::string digits(static_cast<size_t>(s.lines * s.perLine), '\0');
  auto* d = reinterpret_cast<uint8_t*>(digits.data());
  HexEncode(in, n, d);
  for (size_t k = 0, pad = digits.size() - 2 * n; k < pad; ++k) d[2 * n + k] = filler[k % filler.size()];

  const size_t group = static_cast<size_t>(layout.hexlen);
  uint8_t* o = out;
  for (int64_t line = 0; line < s.lines; ++line) {
    o = Put(o, layout.linestart);
    for (int64_t g = 0; g < layout.linelen; ++g) {
      if (g) o = Put(o, layout.spacer);
      std::memcpy(o, d, group);
      o += group;
      d += group;
    }
    o = Put(o, layout.lineend);
  }
}

REALstring Hexstring(REALstring input, int64_t hexlen, int64_t linelen, REALstring linestart, REALstring lineend,
                     REALstring spacer, REALstring filler) {
  if (!input || hexlen == 0 || linelen == 0) return nullptr;
  return WithCatchPolicy<REALstring>(nullptr, [&]() -> REALstring {
    rbData bytes(input), start(linestart), end(lineend), between(spacer), fill(filler);
    const HexDumpLayout layout{hexlen, linelen, start.bytes(), end.bytes(), between.bytes(), fill.bytes()};
    const int64_t length = HexDumpLength(bytes.size(), layout);
    if (length <= 0 || length > kLongestHostString) return nullptr;
    std::string out(static_cast<size_t>(length), '\0');
    HexDump(bytes.data(), bytes.size(), layout, reinterpret_cast<uint8_t*>(out.data()));
    return REALBuildUnicodeString(out.data(), length, enc::kASCII);
  });
}
