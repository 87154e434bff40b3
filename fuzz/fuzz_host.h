// What every fuzz target shares: one strict host with the real plugin library
// for the whole run, calls that stop the run on any host fault, leak or
// unexpected exception, and the drawing of arguments from the input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "dispatch/kernel_paths.h"
#include "tests/utf8_append.h"

namespace fuzzhost {

using json = nlohmann::json;

// A property failed: print what and where, and abort so that libFuzzer keeps
// the input.
[[noreturn]] inline void Fail(const std::string& what, const json& context = nullptr) {
  std::fprintf(stderr, "\nPROPERTY FAILED: %s\n%s\n", what.c_str(), context.dump().c_str());
  std::abort();
}

inline void Check(bool ok, const std::string& what, const json& context = nullptr) {
  if (!ok) Fail(what, context);
}

inline qzthost::Host& Host() {
  static std::unique_ptr<qzthost::Host> host = [] {
    qzthost::Options options;
    options.pluginPath = QZT_PLUGIN_PATH;
    return std::make_unique<qzthost::Host>(options);
  }();
  return *host;
}

// The row that host code calling `name` with these arguments reaches.
inline size_t RowFor(const std::string& name, const json& args) {
  std::string why;
  auto row = Host().ChooseRow(name, args, &why);
  Check(row.has_value(), "no overload of " + name + ": " + why, args);
  return *row;
}

// A method that cannot read a text in the form it needs raises
// "RuntimeException" naming the form; for arguments drawn at random that is
// an answer, not a fault, and the properties of a result do not apply.
inline bool Refused(const json& out) {
  const json& e = out["exception"];
  if (!e.is_object() || e.value("class", "") != "RuntimeException") return false;
  return e.value("message", "").rfind("The text could not be converted to ", 0) == 0;
}

// One call; the host must see no misuse, no leak and no error. An exception
// other than running out of memory or a refused text stops the run unless
// `mayRaise`.
inline json Call(size_t row, const json& args, bool mayRaise = false) {
  json out = Host().CallRow(row, args);
  const json context = {{"row", row}, {"args", args}, {"answer", out}};
  Check(!out.contains("error"), "the host could not make the call", context);
  Check(out["faults"].empty(), "the host caught a misuse", context);
  Check(out["live"] == 0, "host objects leaked", context);
  const json& e = out["exception"];
  Check(e.is_null() || mayRaise || Refused(out) || e["class"] == "OutOfMemoryException",
        "unexpected exception", context);
  return out;
}

inline json Call(const std::string& name, const json& args, bool mayRaise = false) {
  return Call(RowFor(name, args), args, mayRaise);
}

// The paths of kernel this process may run; the others are named on stderr,
// once each, with the features they lack.
template <typename Fn>
std::vector<qzt::KernelPath<Fn>> RunnablePaths(const qzt::KernelPaths<Fn>& kernel) {
  static std::set<std::string> told;
  std::vector<qzt::KernelPath<Fn>> paths;
  for (const qzt::KernelPath<Fn>& path : kernel.paths()) {
    if (qzt::CanRun(path.needs))
      paths.push_back(path);
    else if (told.insert(std::string(kernel.kernel()) + " " + path.name).second)
      std::fprintf(stderr, "not run: path %s of %s (lacks %s)\n", path.name, kernel.kernel(),
                   qzt::DescribeCpuFeatures(path.needs & ~qzt::UsableCpuFeatures()).c_str());
  }
  return paths;
}

inline std::string ToHex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * bytes.size());
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The result's bytes ("" for nil).
inline std::string ResultBytes(const json& out) {
  const json& r = out["result"];
  if (!r.is_object() || !r.contains("hex")) return "";
  const std::string hex = r["hex"].get<std::string>();
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

inline const char* const kEncodings[] = {"macroman", "utf16", "latin1", "cp1252",
                                         "ascii",    "unknown", "utf8",  "utf32"};

// A host string holding exactly these bytes with the given tag; nil for none.
inline json StringArg(std::string_view bytes, const char* encoding) {
  return {{"hex", ToHex(bytes)}, {"enc", encoding}};
}

// Draws a string argument: nil now and then, else bytes under any tag.
inline json DrawString(FuzzedDataProvider& in, size_t maxLength = 512) {
  const uint8_t pick = in.ConsumeIntegral<uint8_t>();
  if (pick % 16 == 0) return nullptr;
  const std::string bytes = in.ConsumeRandomLengthString(maxLength);
  return StringArg(bytes, kEncodings[(pick >> 4) % std::size(kEncodings)]);
}

// Integers that reach the edges of every option and count, and small ones.
inline int64_t DrawInteger(FuzzedDataProvider& in) {
  // No count of gigabytes that would be honoured: that is work, not an edge.
  static const int64_t edges[] = {0, 1, 2, 3, -1, -2, 72, 255, 256, 65536, int64_t{1} << 31 << 31,
                                  std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                  int64_t{1} << 40};
  switch (in.ConsumeIntegral<uint8_t>() % 4) {
    case 0: return in.PickValueInArray(edges);
    case 1: return in.ConsumeIntegralInRange<int64_t>(-300, 70000);
    default: return in.ConsumeIntegralInRange<int64_t>(-4, 300);
  }
}

// UTF-8 text of code points drawn from the input: mostly ASCII (controls and
// markup included), now and then any scalar value; never a surrogate.
inline std::string DrawUtf8(FuzzedDataProvider& in, size_t maxCodePoints = 256) {
  std::string out;
  for (size_t i = 0; i < maxCodePoints && in.remaining_bytes() > 0; ++i) {
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    uint32_t c = pick & 0x7F;
    if (pick >= 0xF0) c = in.ConsumeIntegralInRange<uint32_t>(0x80, 0x10FFFF);
    else if (pick >= 0xE8) c = in.ConsumeIntegralInRange<uint32_t>(0x80, 0x7FF);
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFEFF;  // a byte-order mark instead
    AppendUtf8(out, c);
  }
  return out;
}

// Whether bytes are well-formed UTF-8: shortest forms, no surrogates, nothing
// past U+10FFFF, no sequence cut off.
inline bool IsWellFormedUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    size_t n;
    uint32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, c = b & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const uint8_t t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if ((n == 2 && c < 0x800) || (n == 3 && c < 0x10000) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

inline json DrawDouble(FuzzedDataProvider& in) {
  static const char* const special[] = {"inf", "-inf", "nan", "-0"};
  switch (in.ConsumeIntegral<uint8_t>() % 4) {
    case 0: return in.PickValueInArray(special);
    case 1: {
      const double d = in.ConsumeFloatingPoint<double>();
      return d;
    }
    default: return in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
  }
}

}  // namespace fuzzhost
