// Number formatting and string distances: the kernels checked against what
// their definitions promise (digit budgets, values read back, symmetry,
// bounds, the fast paths against their plain forms), and the registered
// methods through the host giving what the kernels give.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bytes/distances.h"
#include "bytes/number_format.h"
#include "fuzz/fuzz_host.h"

using namespace qzt;

namespace {

using fuzzhost::Check;
using fuzzhost::json;

// ------------------------------------------------------------ numbers

json HostDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  if (d == 0 && std::signbit(d)) return "-0";
  return d;
}

// The words the formatter gives for infinities and NaN, sign by sign.
void CheckNonFinite(double d, const std::string& text, const json& context) {
  const std::string word = std::isnan(d) ? "nan" : "inf";
  Check(text == word || text == "-" + word, "infinity or NaN spelled oddly", context);
  Check((text[0] == '-') == (std::isinf(d) && d < 0) || std::isnan(d), "infinity with the wrong sign", context);
}

void CheckPlain(double d, const std::string& text) {
  const json context = {{"d", HostDouble(d)}, {"bits", fuzzhost::ToHex({reinterpret_cast<const char*>(&d), 8})},
                        {"text", text}};
  Check(!text.empty(), "plain form is empty", context);
  if (!std::isfinite(d)) return CheckNonFinite(d, text, context);

  Check((text[0] == '-') == static_cast<bool>(std::signbit(d)), "plain form has the wrong sign", context);
  const size_t start = text[0] == '-' ? 1 : 0;
  const size_t point = text.find('.');
  for (size_t i = start; i < text.size(); ++i)
    Check(i == point || (text[i] >= '0' && text[i] <= '9'), "plain form holds more than digits and a point",
          context);
  Check(point != start, "plain form starts with its point", context);

  // The digit budget: characters of the integer part other than "0" (the
  // sign counts) plus the fraction's digits from its first one other than
  // "0" make at most 15; at 15 the fraction goes.
  const size_t integerEnd = point == std::string::npos ? text.size() : point;
  const size_t counted =
      static_cast<size_t>(std::count_if(text.begin(), text.begin() + static_cast<long>(integerEnd),
                                        [](char c) { return c != '0'; }));
  if (point == std::string::npos) {
    Check(counted >= 15, "fraction dropped below the budget", context);
  } else {
    Check(point + 1 < text.size(), "point without a digit after it", context);
    Check(!(text.size() >= 4 && text[text.size() - 1] == '0' && text[text.size() - 2] == '0'),
          "trailing zeros left", context);
    const size_t firstSignificant = text.find_first_not_of('0', point + 1);
    const size_t fraction = firstSignificant == std::string::npos ? 0 : text.size() - firstSignificant;
    Check(counted + fraction <= 15, "more digits than the budget", context);
  }

  // Read back, the text is d to its last digit: exact from 2^53 on (every
  // such double is an integer), within the 15-digit budget down to where
  // 99 digits after the point stop showing it.
  const double back = std::strtod(text.c_str(), nullptr);
  const double magnitude = std::fabs(d);
  if (magnitude >= 9007199254740992.0)
    Check(back == d, "large integer not exact", context);
  else if (magnitude >= 1e-85)
    Check(std::fabs(back - d) <= 2e-13 * magnitude, "plain form too far from d", context);
  else
    Check(std::fabs(back - d) <= 1e-99, "tiny number too far from d", context);
}

void CheckScientific(double d, int64_t digits, const std::string& text) {
  const json context = {{"d", HostDouble(d)}, {"digits", digits}, {"text", text}};
  Check(text.size() <= 498, "exponent form longer than 498 characters", context);
  if (digits < 0) {
    char zero[kNumberTextCapacity];
    Check(text == std::string(zero, FormatScientific(d, 0, zero)), "negative digits differ from 0", context);
  }
  if (!std::isfinite(d)) return CheckNonFinite(d, text, context);

  const size_t p = static_cast<size_t>(std::clamp<int64_t>(digits, 0, 800));
  Check((text[0] == '-') == static_cast<bool>(std::signbit(d)), "exponent form has the wrong sign", context);
  const size_t lead = text[0] == '-' ? 1 : 0;
  const size_t mantissaEnd = lead + 1 + (p > 0 ? 1 + p : 0);
  const bool cut = std::snprintf(nullptr, 0, "%.*e", static_cast<int>(p), d) > 498;
  if (cut) Check(text.size() == 498, "cut text is not 498 characters", context);
  // "D", then "." and p digits when p > 0, then "e", a sign and 2 or 3 digits.
  for (size_t i = lead; i < std::min(mantissaEnd, text.size()); ++i)
    Check(i == lead + 1 ? text[i] == '.' : text[i] >= '0' && text[i] <= '9', "bad mantissa", context);
  Check(d == 0 || text[lead] != '0', "mantissa starts with 0", context);
  if (cut) return;
  Check(text.size() >= mantissaEnd + 4 && text.size() <= mantissaEnd + 5, "bad exponent length", context);
  Check(text[mantissaEnd] == 'e' && (text[mantissaEnd + 1] == '+' || text[mantissaEnd + 1] == '-'),
        "bad exponent", context);
  for (size_t i = mantissaEnd + 2; i < text.size(); ++i)
    Check(text[i] >= '0' && text[i] <= '9', "bad exponent digit", context);

  // Read back: 17 significant digits and more give d exactly; fewer stay
  // within half a unit of the last digit (and of d's last bit).
  if (p >= 16) return Check(std::strtod(text.c_str(), nullptr) == d, "exponent form does not read back as d", context);
  // Read in extended precision: rounding may carry past the largest double.
  const long double back = std::strtold(text.c_str(), nullptr);
  const long exponent = std::strtol(text.c_str() + mantissaEnd + 1, nullptr, 10);
  const long double unit = std::pow(10.0L, static_cast<long double>(exponent) - static_cast<long double>(p));
  Check(std::fabs(back - d) <= 0.5001L * unit, "exponent form too far from d", context);
}

double DrawNumber(FuzzedDataProvider& in) {
  static const double edges[] = {0.0, -0.0, 1.0, 0.5, 0.7, 0.1, 1e15, 999999999999999.9, 9007199254740993.0,
                                 1e-85, 1e-100, 5e-324, 1.7976931348623157e308, -2.2250738585072014e-308,
                                 0.9999999999999999, 99999999999999.99};
  switch (in.ConsumeIntegral<uint8_t>() % 4) {
    case 0: return in.PickValueInArray(edges);
    case 1: {  // any bit pattern: subnormals, NaN payloads, negative NaN
      const uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 2: return in.ConsumeFloatingPointInRange<double>(-1e20, 1e20);
    default: return std::ldexp(in.ConsumeFloatingPointInRange<double>(-1, 1), in.ConsumeIntegralInRange(-1100, 1030));
  }
}

void Numbers(FuzzedDataProvider& in) {
  const double d = DrawNumber(in);
  const int64_t digits = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(-3, 820) : fuzzhost::DrawInteger(in);

  char text[kNumberTextCapacity];
  const std::string plain(text, FormatPlain(d, text));
  CheckPlain(d, plain);
  const std::string scientific(text, FormatScientific(d, digits, text));
  CheckScientific(d, digits, scientific);

  // A NaN's sign cannot be handed to the host, so those stay with the kernel.
  if (std::isnan(d) && std::signbit(d)) return;
  const json args = json::array({HostDouble(d)});
  const json str = fuzzhost::Call("StrQZT", args);
  Check(fuzzhost::ResultBytes(str) == plain && str["result"]["enc"] == 0x0600, "StrQZT differs from the kernel",
        {{"args", args}, {"answer", str}, {"kernel", plain}});
  const json sciArgs = json::array({HostDouble(d), digits});
  const json sci = fuzzhost::Call("ScientificStrQZT", sciArgs);
  Check(fuzzhost::ResultBytes(sci) == scientific && sci["result"]["enc"] == 0x0600,
        "ScientificStrQZT differs from the kernel", {{"args", sciArgs}, {"answer", sci}, {"kernel", scientific}});
}

// ------------------------------------------------------------ distances

// Code points from a small alphabet (so that strings share many), or text of
// any scalar values.
std::u32string DrawCodePoints(FuzzedDataProvider& in, size_t maxLength) {
  std::u32string out;
  const uint8_t kind = in.ConsumeIntegral<uint8_t>();
  if (kind % 2 == 0) {
    const char32_t base = kind < 128 ? U'a' : U'\U0001F600';
    const uint8_t letters = 1 + kind % 5;
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, maxLength);
    for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i)
      out += static_cast<char32_t>(base + in.ConsumeIntegral<uint8_t>() % letters);
    return out;
  }
  const std::string utf8 = fuzzhost::DrawUtf8(in, maxLength);
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

// b from a by insertions, deletions and substitutions: at most that many edits apart.
std::u32string Edited(FuzzedDataProvider& in, std::u32string a, size_t& edits) {
  edits = in.ConsumeIntegralInRange<size_t>(0, 6);
  for (size_t e = 0; e < edits; ++e) {
    const size_t at = in.ConsumeIntegralInRange<size_t>(0, a.size());
    const char32_t c = U'a' + in.ConsumeIntegral<uint8_t>() % 3;
    switch (in.ConsumeIntegral<uint8_t>() % 3) {
      case 0: a.insert(at, 1, c); break;
      case 1: if (at < a.size()) a.erase(at, 1); break;
      default: if (at < a.size()) a[at] = c; break;
    }
  }
  return a;
}

uint64_t Edit(std::u32string_view a, std::u32string_view b) {
  std::vector<uint64_t> work((EditDistanceWorkBytes(a.size(), b.size()) + 7) / 8);
  return EditDistance(a, b, work.data());
}

uint64_t EditRows(std::u32string_view a, std::u32string_view b) {
  std::vector<uint64_t> work(EditDistanceRowsCells(a.size(), b.size()));
  return EditDistanceRows(a, b, work.data());
}

double Jaro(std::u32string_view a, std::u32string_view b, bool indexed) {
  std::vector<uint8_t> matchedA(a.size()), matchedB(b.size());
  std::vector<uint64_t> index(indexed ? (JaroWinklerIndexBytes(b.size()) + 7) / 8 : 0);
  return JaroWinklerDistance(a, b, matchedA.data(), matchedB.data(), indexed ? index.data() : nullptr);
}

json Describe(std::u32string_view s) {
  json out = json::array();
  for (char32_t c : s) out.push_back(static_cast<uint32_t>(c));
  return out;
}

void Kernels(const std::u32string& a, const std::u32string& b, size_t edits) {
  const json context = {{"a", Describe(a)}, {"b", Describe(b)}};
  const uint64_t d = Edit(a, b);
  Check(d == EditRows(a, b), "edit distance differs from its plain form", context);
  Check(d == Edit(b, a), "edit distance not symmetric", context);
  Check((d == 0) == (a == b), "edit distance 0 exactly for equal strings", context);
  const size_t na = a.size(), nb = b.size();
  Check(d <= std::max(na, nb) && d >= (na > nb ? na - nb : nb - na), "edit distance out of its bounds", context);
  Check(d <= edits, "edit distance above the edits made", {{"context", context}, {"edits", edits}});
  Check(Edit(a, a) == 0 && EditRows(b, b) == 0, "edit distance of a string to itself", context);

  const double jw = Jaro(a, b, false);
  Check(jw >= 0.0 && jw <= 1.0, "Jaro-Winkler distance outside [0, 1]", context);
  Check(jw == Jaro(b, a, false), "Jaro-Winkler distance not symmetric", context);
  Check(Jaro(a, a, false) == 0.0, "Jaro-Winkler distance of a string to itself", context);
  if (JaroWinklerIndexBytes(nb) > 0)
    Check(jw == Jaro(a, b, true), "Jaro-Winkler through the index differs from the plain matching", context);
  bool common = false;
  for (char32_t c : a) common = common || b.find(c) != std::u32string::npos;
  if (!common && !(a.empty() && b.empty())) Check(jw == 1.0, "nothing in common is not 1.0", context);
}

std::string ToUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

// The same text under another tag: Latin-1 when every code point fits, else
// UTF-16 or UTF-32 in native byte order.
json Retagged(std::u32string_view s, uint8_t pick) {
  if (pick % 3 == 0 && std::all_of(s.begin(), s.end(), [](char32_t c) { return c <= 0xFF; })) {
    std::string bytes;
    for (char32_t c : s) bytes += static_cast<char>(c);
    return fuzzhost::StringArg(bytes, "latin1");
  }
  if (pick % 3 == 1) {
    std::u16string units;
    for (char32_t c : s) {
      if (c < 0x10000) {
        units += static_cast<char16_t>(c);
      } else {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    return fuzzhost::StringArg({reinterpret_cast<const char*>(units.data()), 2 * units.size()}, "utf16");
  }
  return fuzzhost::StringArg({reinterpret_cast<const char*>(s.data()), 4 * s.size()}, "utf32");
}

double Number(const json& out) { return out["result"].get<double>(); }

// A text that starts with a byte-order mark or its swapped form is read by
// the mark rules of the views; the comparisons below start it elsewhere.
std::u32string Unmarked(std::u32string s) {
  if (!s.empty() && (s[0] == 0xFEFF || s[0] == 0xFFFE)) s.insert(s.begin(), U'x');
  return s;
}

void Methods(const std::u32string& markedA, const std::u32string& markedB, uint8_t pick) {
  const std::u32string a = Unmarked(markedA), b = Unmarked(markedB);
  const double jw = Jaro(a, b, false);
  const double lev = NormalisedEditDistance(a.size(), b.size(), Edit(a, b));
  const json textA = fuzzhost::StringArg(ToUtf8(a), "utf8");
  for (const json& args : {json::array({textA, fuzzhost::StringArg(ToUtf8(b), "utf8")}),
                           json::array({textA, Retagged(b, pick)})}) {
    const json j = fuzzhost::Call("JaroWinklerDistanceQZT", args);
    Check(Number(j) == jw, "JaroWinklerDistanceQZT differs from the kernel", {{"args", args}, {"answer", j}});
    const json l = fuzzhost::Call("LevenshteinDistanceQZT", args);
    Check(Number(l) == lev, "LevenshteinDistanceQZT differs from the kernel", {{"args", args}, {"answer", l}});
  }
}

// Any bytes under any tag, nil included: clean calls, symmetric answers in range.
void AnyStrings(FuzzedDataProvider& in) {
  const json x = fuzzhost::DrawString(in, 300), y = fuzzhost::DrawString(in, 300);
  for (const char* name : {"JaroWinklerDistanceQZT", "LevenshteinDistanceQZT"}) {
    const double xy = Number(fuzzhost::Call(name, json::array({x, y})));
    const double yx = Number(fuzzhost::Call(name, json::array({y, x})));
    const double xx = Number(fuzzhost::Call(name, json::array({x, x})));
    const json context = {{"method", name}, {"x", x}, {"y", y}};
    Check(xy == yx, "distance not symmetric through the host", context);
    Check(xy >= 0.0 && (name[0] == 'L' || xy <= 1.0), "distance out of range", context);
    // A string that reads as no code points is 1.0 from itself by edit distance.
    Check(xx == 0.0 || (name[0] == 'L' && xx == 1.0), "distance of a string to itself", context);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Numbers(in);
  const uint8_t pick = in.ConsumeIntegral<uint8_t>();
  const size_t maxLength = pick % 8 == 0 ? 400 : 40;
  const std::u32string a = DrawCodePoints(in, maxLength);
  size_t edits = std::numeric_limits<size_t>::max();
  const std::u32string b = pick % 2 ? Edited(in, a, edits) : DrawCodePoints(in, maxLength);
  Kernels(a, b, edits);
  Methods(a, b, pick);
  AnyStrings(in);
  return 0;
}
