// Exact conversions through ICU: every callback stops at the first illegal,
// unmappable or truncated sequence, so a conversion either keeps all of the
// text or fails. ICU's own UCNV_FROM_U_CALLBACK_STOP is not enough: it clears
// the error for an unassigned default-ignorable code point (U+200B, U+00AD,
// U+FEFF, U+034F...), so "a\u200Bb" would become "ab" in ASCII. The callbacks
// here leave every error as ICU reported it.
#include <unicode/ucnv.h>

#include <bit>
#include <map>
#include <memory>

#include "host/text_conversion.h"
#include "plugin/host_abi.h"

namespace qzthost {
namespace {

// ICU's name of each of the host's encodings.
constexpr bool kLittle = std::endian::native == std::endian::little;
const struct {
  uint32_t code;
  const char* icuName;
} kIcuNames[] = {
    {enc::kMacRoman, "macintosh"},
    {enc::kUTF16, kLittle ? "UTF-16LE" : "UTF-16BE"},
    {enc::kLatin1, "ISO-8859-1"},
    {enc::kCP1252, "windows-1252"},
    {enc::kASCII, "US-ASCII"},
    {enc::kUnknown, "US-ASCII"},  // raw bytes: only ASCII converts
    {enc::kUTF8, "UTF-8"},
    {enc::kUTF32, kLittle ? "UTF-32LE" : "UTF-32BE"},
};

const char* IcuName(uint32_t code) {
  for (const auto& e : kIcuNames)
    if (e.code == code) return e.icuName;
  return nullptr;
}

// Stop on every illegal, irregular or unassigned unit, default ignorables
// included: the error code is left as ICU set it. Resets, closes and clones
// carry no error and pass through.
void StopOnEveryUnitFromUnicode(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t, UChar32,
                                UConverterCallbackReason, UErrorCode*) {}
void StopOnEveryUnitToUnicode(const void*, UConverterToUnicodeArgs*, const char*, int32_t, UConverterCallbackReason,
                              UErrorCode*) {}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// One strict converter per ICU name and thread (a converter holds state and
// cannot be shared by threads converting at once), opened on first use and
// reset before each conversion.
UConverter* StrictConverter(const char* icuName) {
  thread_local std::map<std::string, Converter> cache;
  auto it = cache.find(icuName);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(icuName, &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(c.get(), StopOnEveryUnitToUnicode, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), StopOnEveryUnitFromUnicode, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(c.get(), false);  // a fallback mapping is not exact either
    if (U_FAILURE(status)) return nullptr;
    it = cache.emplace(icuName, std::move(c)).first;
  }
  ucnv_reset(it->second.get());
  return it->second.get();
}

std::optional<std::u16string> ToUnicode(std::string_view bytes, const char* icuName) {
  UConverter* c = StrictConverter(icuName);
  if (!c) return std::nullopt;
  std::u16string out(bytes.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> FromUnicode(const std::u16string& text, const char* icuName) {
  UConverter* c = StrictConverter(icuName);
  if (!c) return std::nullopt;
  std::string out(4 * text.size() + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::optional<std::string> ConvertByIcu(std::string_view bytes, uint32_t from, uint32_t to) {
  const char* source = IcuName(from);
  const char* target = IcuName(to);
  if (!source || !target) return std::nullopt;
  auto text = ToUnicode(bytes, source);
  if (!text) return std::nullopt;
  return FromUnicode(*text, target);
}

}  // namespace qzthost
