// Hex dumps: the layout is sized exactly first (with overflow checks), then
// written once straight into the output: each group takes the next digits of
// the input, then the filler once the digits run out.
#include "encodings/hex_dump.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "chars/hex_digits.h"
#include "encodings/hex.h"

namespace qzt {

namespace {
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

enum class Layout { kNone, kTooLong, kSized };

Layout ComputeSizes(size_t n, const HexDumpLayout& l, Sizes* s) {
  if (n == 0 || l.hexlen <= 0 || l.linelen <= 0) return Layout::kNone;
  if (n > static_cast<uint64_t>(INT64_MAX) / 2) return Layout::kTooLong;
  s->digits = static_cast<int64_t>(2 * n);
  int64_t spacers, line;
  if (!Multiply(l.hexlen, l.linelen, &s->perLine) ||
      !Multiply(l.linelen - 1, static_cast<int64_t>(l.spacer.size()), &spacers) ||
      !Add(static_cast<int64_t>(l.linestart.size()), s->perLine, &line) || !Add(line, spacers, &line) ||
      !Add(line, static_cast<int64_t>(l.lineend.size()), &line))
    return Layout::kTooLong;
  s->lineLength = line;
  s->lines = s->digits / s->perLine + (s->digits % s->perLine ? 1 : 0);
  return Multiply(s->lines, s->lineLength, &s->total) ? Layout::kSized : Layout::kTooLong;
}

uint8_t* Put(uint8_t* o, std::string_view text) {
  if (!text.empty()) std::memcpy(o, text.data(), text.size());
  return o + text.size();
}

// The digit string of the input followed by the filler, cycled, read from
// position p onward; Next writes its next count characters.
class DigitStream {
 public:
  DigitStream(const uint8_t* in, size_t n, std::string_view filler) : in_(in), digits_(2 * n), filler_(filler) {}

  uint8_t* Next(size_t count, uint8_t* o) {
    while (count > 0 && p_ < digits_) {
      const uint8_t b = in_[p_ / 2];
      const size_t whole = p_ % 2 ? 0 : std::min(count, digits_ - p_) / 2;
      if (whole > 0) {
        HexEncode(in_ + p_ / 2, whole, o);
        o += 2 * whole;
        p_ += 2 * whole;
        count -= 2 * whole;
      } else {
        *o++ = static_cast<uint8_t>(kHexDigits[p_ % 2 ? b & 15 : b >> 4]);
        ++p_;
        --count;
      }
    }
    if (count == 0) return o;
    // The filler from its phase, then doubled from what is written: every
    // copy has a length that is a multiple of the filler's.
    const size_t f = filler_.size();
    const size_t first = std::min(count, f);
    for (size_t k = 0, phase = (p_ - digits_) % f; k < first; ++k, phase = phase + 1 == f ? 0 : phase + 1)
      o[k] = static_cast<uint8_t>(filler_[phase]);
    for (size_t written = first; written < count;) {
      const size_t chunk = std::min(written - written % f, count - written);
      std::memcpy(o + written, o, chunk);
      written += chunk;
    }
    p_ += count;
    return o + count;
  }

 private:
  const uint8_t* in_;
  size_t digits_;
  std::string_view filler_;
  size_t p_ = 0;
};
}  // namespace

int64_t HexDumpLength(size_t n, const HexDumpLayout& layout) {
  Sizes s;
  switch (ComputeSizes(n, layout, &s)) {
    case Layout::kNone: return -1;
    case Layout::kTooLong: return INT64_MAX;
    case Layout::kSized: return s.total;
  }
  return -1;
}

void HexDump(const uint8_t* in, size_t n, const HexDumpLayout& layout, uint8_t* out) {
  Sizes s;
  if (ComputeSizes(n, layout, &s) != Layout::kSized) return;
  DigitStream digits(in, n, layout.filler.empty() ? std::string_view("0") : layout.filler);
  const size_t group = static_cast<size_t>(layout.hexlen);
  uint8_t* o = out;
  for (int64_t line = 0; line < s.lines; ++line) {
    o = Put(o, layout.linestart);
    if (layout.spacer.empty()) {
      // Nothing between the groups: the line's digits are one run.
      o = digits.Next(static_cast<size_t>(s.perLine), o);
    } else {
      for (int64_t g = 0; g < layout.linelen; ++g) {
        if (g) o = Put(o, layout.spacer);
        o = digits.Next(group, o);
      }
    }
    o = Put(o, layout.lineend);
  }
}

}  // namespace qzt
