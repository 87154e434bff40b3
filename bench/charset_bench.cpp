// ISO 8859-1 and Windows-1252: the kernels (bytes to and from UTF-16), the
// registered methods through the host (bytes to a UTF-8 string, UTF-8 text to
// bytes) and ICU's converters doing the same conversions. Every row allocates
// its output per call, as ICU's callers and the methods do.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "encodings/single_byte.h"

using namespace qzt;

namespace qztbench {
namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

Converter Open(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  return Converter(ucnv_open(name, &status), &ucnv_close);
}

// A string converted by one of ICU's UTF-8 functions into `room` units;
// empty when the conversion fails.
template <typename To, typename From, typename Convert>
To Converted(const From& in, size_t room, Convert convert) {
  To out(room, typename To::value_type{});
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  convert(out.data(), static_cast<int32_t>(out.size()), &length, in.data(), static_cast<int32_t>(in.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}
std::u16string ToUtf16(const std::string& utf8) { return Converted<std::u16string>(utf8, utf8.size(), u_strFromUTF8); }
std::string ToUtf8(const std::u16string& units) { return Converted<std::string>(units, 3 * units.size(), u_strToUTF8); }

// One conversion through ICU's pivot, converters opened once per row, into an
// output buffer allocated per call; what the target set lacks is skipped, as
// the methods drop it.
void IcuRow(const std::string& job, const char* from, const char* to, std::initializer_list<std::string> inputs,
            Canon canon = nullptr) {
  AddRows(job, "icu_ucnv", inputs, [from, to, canon](benchmark::State& state, const std::string& in) {
    Converter source = Open(from), target = Open(to);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(target.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    CheckedLoop(state, [&] {
      Buffer out = NewBuffer(3 * in.size() + 16);
      char* o = reinterpret_cast<char*>(out.bytes.get());
      const char* i = in.data();
      status = U_ZERO_ERROR;
      ucnv_convertEx(target.get(), source.get(), &o, o + out.size, &i, in.data() + in.size(), nullptr, nullptr,
                     nullptr, nullptr, true, true, &status);
      out.size = U_SUCCESS(status) ? static_cast<size_t>(o - reinterpret_cast<char*>(out.bytes.get())) : 0;
      return out;
    }, canon);
  });
}

// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// decode to U+0000 here and to the C1 controls of the same value in ICU: the
// outputs compare with those controls read as U+0000.
bool UndefinedInCP1252(unsigned c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }
std::string UndefinedAsZeroUtf8(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool control = static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
                         UndefinedInCP1252(static_cast<unsigned char>(text[i + 1]));
    out += control ? '\0' : text[i];
    i += control;
  }
  return out;
}
std::string UndefinedAsZeroUtf16(std::string_view units) {
  std::string out(units);
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    if (out[i + 1] == 0 && UndefinedInCP1252(static_cast<unsigned char>(out[i]))) out[i] = 0;
  return out;
}

std::string Units(const std::u16string& units) {
  return std::string(reinterpret_cast<const char*>(units.data()), 2 * units.size());
}
std::u16string Decoded(const std::string& in, const SingleByteCharset& set) {
  std::u16string units(in.size(), u'\0');
  SingleByteDecodePlain(Bytes(in), in.size(), set, reinterpret_cast<uint16_t*>(units.data()));
  return units;
}
std::string Encoded(const std::u16string& units, const SingleByteCharset& set) {
  std::string out(units.size(), '\0');
  out.resize(SingleByteEncodePlain(units.data(), units.size(), set, reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

// Bytes to UTF-16 (the output compared as the units' bytes): the kernel, its
// plain loop and ICU's toUChars, each into a buffer allocated per call.
void DecodeRows(const std::string& job, const char* icuName, const SingleByteCharset& set, Canon canon = nullptr) {
  const auto inputs = {std::string("english"), std::string("binary")};
  SetReference(job, [&set](const std::string& in) { return Units(Decoded(in, set)); });
  for (bool plain : {false, true}) {
    AddRows(job, plain ? "scalar" : "kernel", inputs, [&set, plain](benchmark::State& state, const std::string& in) {
      CheckedLoop(state, [&] {
        Buffer out = NewBuffer(2 * in.size());
        auto* units = reinterpret_cast<uint16_t*>(out.bytes.get());
        if (plain) SingleByteDecodePlain(Bytes(in), in.size(), set, units);
        else SingleByteDecode(Bytes(in), in.size(), set, units);
        return out;
      });
    });
  }
  AddRows(job, "icu_ucnv", inputs, [icuName, canon](benchmark::State& state, const std::string& in) {
    Converter converter = Open(icuName);
    CheckedLoop(state, [&] {
      Buffer out = NewBuffer(2 * in.size() + 32);
      UErrorCode status = U_ZERO_ERROR;
      const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.bytes.get()),
                                      static_cast<int32_t>(in.size() + 16), in.data(),
                                      static_cast<int32_t>(in.size()), &status);
      out.size = U_SUCCESS(status) ? 2 * static_cast<size_t>(n) : 0;
      return out;
    }, canon);
  });
}

// UTF-16 to bytes (the text's UTF-8 input converted first): the kernel, its
// plain loop and ICU's fromUChars, which skips what the set lacks as the
// kernel does.
void EncodeRows(const std::string& job, const char* icuName, const SingleByteCharset& set) {
  const auto inputs = {std::string("english"), std::string("mixed")};
  SetReference(job, [&set](const std::string& in) { return Encoded(ToUtf16(in), set); });
  for (bool plain : {false, true}) {
    AddRows(job, plain ? "scalar" : "kernel", inputs, [&set, plain](benchmark::State& state, const std::string& in) {
      const std::u16string units = ToUtf16(in);
      CheckedLoop(state, [&] {
        Buffer out = NewBuffer(units.size());
        out.size = plain ? SingleByteEncodePlain(units.data(), units.size(), set, out.bytes.get())
                         : SingleByteEncode(units.data(), units.size(), set, out.bytes.get());
        return out;
      });
    });
  }
  AddRows(job, "icu_ucnv", inputs, [icuName](benchmark::State& state, const std::string& in) {
    const std::u16string units = ToUtf16(in);
    Converter converter = Open(icuName);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    CheckedLoop(state, [&] {
      Buffer out = NewBuffer(units.size() + 16);
      status = U_ZERO_ERROR;
      const int32_t n = ucnv_fromUChars(converter.get(), reinterpret_cast<char*>(out.bytes.get()),
                                        static_cast<int32_t>(out.size), units.data(),
                                        static_cast<int32_t>(units.size()), &status);
      out.size = U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
      return out;
    });
  });
}

// The methods on the same conversions as ICU's UTF-8 rows: raw bytes in, a
// UTF-8 host string out; UTF-8 text in, raw bytes out.
void MethodRows(const std::string& set, const std::string& decodeJob, const std::string& encodeJob,
                const SingleByteCharset& charset) {
  SetReference(decodeJob, [&charset](const std::string& in) { return ToUtf8(Decoded(in, charset)); });
  AddMethodRows(
      decodeJob, "DecodingFrom" + set + "QZT", {""}, {"english", "binary"},
      [](HostMethods& methods, const std::string& in) { return MethodArgs{methods.NewString(in, enc::kUnknown)}; },
      [](void* f, const MethodArgs& a, const std::string&) { return CallRow<REALstring>(f, a[0]); });
  SetReference(encodeJob, [&charset](const std::string& in) { return Encoded(ToUtf16(in), charset); });
  AddMethodRows(
      encodeJob, "EncodingTo" + set + "QZT", {""}, {"english", "mixed"},
      [](HostMethods& methods, const std::string& in) { return MethodArgs{methods.NewString(in, enc::kUTF8)}; },
      [](void* f, const MethodArgs& a, const std::string&) { return CallRow<REALstring>(f, a[0]); });
}

void Register() {
  // Random binary read as single-byte text: every byte value, mostly high.
  IcuRow("latin1_to_utf8", "ISO-8859-1", "UTF-8", {"english", "binary"});
  IcuRow("cp1252_to_utf8", "windows-1252", "UTF-8", {"english", "binary"}, UndefinedAsZeroUtf8);
  IcuRow("utf8_to_latin1", "UTF-8", "ISO-8859-1", {"english", "mixed"});
  IcuRow("utf8_to_cp1252", "UTF-8", "windows-1252", {"english", "mixed"});
  MethodRows("ISO8859", "latin1_to_utf8", "utf8_to_latin1", kISO8859Charset);
  MethodRows("CP1252", "cp1252_to_utf8", "utf8_to_cp1252", kCP1252Charset);
  DecodeRows("latin1_to_utf16", "ISO-8859-1", kISO8859Charset);
  DecodeRows("cp1252_to_utf16", "windows-1252", kCP1252Charset, UndefinedAsZeroUtf16);
  EncodeRows("utf16_to_latin1", "ISO-8859-1", kISO8859Charset);
  EncodeRows("utf16_to_cp1252", "windows-1252", kCP1252Charset);
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
