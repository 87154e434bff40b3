// The host's text encodings: the eight codes, their names, and the converter
// the host uses: ICU where it is built with it (QZT_HOST_ICU: Linux, macOS),
// else tables of its own (Windows); the two answer alike (text_conversion.h).
#include "host/text_encodings.h"

#include <cstdio>
#include <cstdlib>

#include "host/text_conversion.h"
#include "plugin/host_abi.h"

namespace qzthost {
namespace {

struct Named {
  uint32_t code;
  const char* name;
};
const Named kEncodings[] = {
    {enc::kMacRoman, "macroman"}, {enc::kUTF16, "utf16"},     {enc::kLatin1, "latin1"}, {enc::kCP1252, "cp1252"},
    {enc::kASCII, "ascii"},       {enc::kUnknown, "unknown"}, {enc::kUTF8, "utf8"},     {enc::kUTF32, "utf32"},
};

const Named* Find(uint32_t code) {
  for (const Named& e : kEncodings)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

bool IsKnownEncoding(uint32_t code) { return Find(code) != nullptr; }

std::optional<uint32_t> EncodingFromName(std::string_view name) {
  for (const Named& e : kEncodings)
    if (name == e.name) return e.code;
  if (name.empty()) return std::nullopt;
  std::string text(name);
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (*end || text[0] == '-' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::string EncodingName(uint32_t code) {
  if (const Named* e = Find(code)) return e->name;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", code);
  return buffer;
}

std::optional<std::string> ConvertText(std::string_view bytes, uint32_t from, uint32_t to) {
#if defined(QZT_HOST_ICU)
  return ConvertByIcu(bytes, from, to);
#else
  return ConvertByTables(bytes, from, to);
#endif
}

}  // namespace qzthost
