// ISO 8859-1 and Windows-1252: the kernels (bytes to and from UTF-16), the
// registered methods through the host (bytes to a UTF-8 string, UTF-8 text to
// bytes) and ICU's converters doing the same conversions.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "encodings/single_byte.h"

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

// One conversion through ICU's pivot, converters opened once per row.
void IcuRow(const std::string& job, const char* from, const char* to, std::initializer_list<std::string> inputs) {
  AddRows(job, "icu_ucnv", inputs, [from, to](benchmark::State& state, const std::string& in) {
    Converter source = Open(from), target = Open(to);
    std::vector<char> out(3 * in.size() + 16);
    for (auto _ : state) {
      UErrorCode status = U_ZERO_ERROR;
      char* o = out.data();
      const char* i = in.data();
      ucnv_convertEx(target.get(), source.get(), &o, out.data() + out.size(), &i, in.data() + in.size(), nullptr,
                     nullptr, nullptr, nullptr, true, true, &status);
      if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
        break;
      }
      benchmark::DoNotOptimize(o);
    }
  });
}

// Bytes to UTF-16: the kernel, its plain loop and ICU's toUChars.
void DecodeRows(const std::string& job, const char* icuName, const SingleByteCharset& set) {
  const auto inputs = {std::string("english"), std::string("binary")};
  for (bool plain : {false, true}) {
    AddRows(job, plain ? "scalar" : "kernel", inputs, [&set, plain](benchmark::State& state, const std::string& in) {
      std::vector<uint16_t> out(in.size());
      for (auto _ : state) {
        if (plain) SingleByteDecodePlain(Bytes(in), in.size(), set, out.data());
        else SingleByteDecode(Bytes(in), in.size(), set, out.data());
        benchmark::ClobberMemory();
      }
    });
  }
  AddRows(job, "icu_ucnv", inputs, [icuName](benchmark::State& state, const std::string& in) {
    Converter converter = Open(icuName);
    std::vector<UChar> out(in.size() + 16);
    for (auto _ : state) {
      UErrorCode status = U_ZERO_ERROR;
      benchmark::DoNotOptimize(ucnv_toUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                             in.data(), static_cast<int32_t>(in.size()), &status));
      if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
        break;
      }
    }
  });
}

// UTF-16 to bytes (the text's UTF-8 input converted first): the kernel, its
// plain loop and ICU's fromUChars, which skips what the set lacks as the
// kernel does.
void EncodeRows(const std::string& job, const char* icuName, const SingleByteCharset& set) {
  const auto inputs = {std::string("english"), std::string("mixed")};
  for (bool plain : {false, true}) {
    AddRows(job, plain ? "scalar" : "kernel", inputs, [&set, plain](benchmark::State& state, const std::string& in) {
      const std::u16string units = ToUtf16(in);
      std::vector<uint8_t> out(units.size());
      for (auto _ : state) {
        benchmark::DoNotOptimize(plain ? SingleByteEncodePlain(units.data(), units.size(), set, out.data())
                                       : SingleByteEncode(units.data(), units.size(), set, out.data()));
        benchmark::ClobberMemory();
      }
    });
  }
  AddRows(job, "icu_ucnv", inputs, [icuName](benchmark::State& state, const std::string& in) {
    const std::u16string units = ToUtf16(in);
    Converter converter = Open(icuName);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    std::vector<char> out(units.size() + 16);
    for (auto _ : state) {
      status = U_ZERO_ERROR;
      benchmark::DoNotOptimize(ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                               units.data(), static_cast<int32_t>(units.size()), &status));
      if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
        break;
      }
    }
  });
}

// The methods on the same conversions as ICU's UTF-8 rows: raw bytes in, a
// UTF-8 host string out; UTF-8 text in, raw bytes out.
void MethodRows(const std::string& set, const std::string& decodeJob, const std::string& encodeJob,
                const SingleByteCharset& charset) {
  AddMethodRows(
      decodeJob, "DecodingFrom" + set + "QZT", {""}, {"english", "binary"}, 3,
      [](HostMethods& methods, const std::string& in) { return MethodArgs{methods.NewString(in, enc::kUnknown)}; },
      [](void* f, const MethodArgs& a, const std::string&) { return CallRow<REALstring>(f, a[0]); },
      [&charset](const std::string& in) {
        std::u16string units(in.size(), u'\0');
        SingleByteDecodePlain(Bytes(in), in.size(), charset, reinterpret_cast<uint16_t*>(units.data()));
        return ToUtf8(units);
      });
  AddMethodRows(
      encodeJob, "EncodingTo" + set + "QZT", {""}, {"english", "mixed"}, 1,
      [](HostMethods& methods, const std::string& in) { return MethodArgs{methods.NewString(in, enc::kUTF8)}; },
      [](void* f, const MethodArgs& a, const std::string&) { return CallRow<REALstring>(f, a[0]); },
      [&charset](const std::string& in) {
        const std::u16string units = ToUtf16(in);
        std::string out(units.size(), '\0');
        out.resize(SingleByteEncodePlain(units.data(), units.size(), charset, reinterpret_cast<uint8_t*>(out.data())));
        return out;
      });
}

void Register() {
  // Random binary read as single-byte text: every byte value, mostly high.
  IcuRow("latin1_to_utf8", "ISO-8859-1", "UTF-8", {"english", "binary"});
  IcuRow("cp1252_to_utf8", "windows-1252", "UTF-8", {"english", "binary"});
  IcuRow("utf8_to_latin1", "UTF-8", "ISO-8859-1", {"english", "mixed"});
  IcuRow("utf8_to_cp1252", "UTF-8", "windows-1252", {"english", "mixed"});
  MethodRows("ISO8859", "latin1_to_utf8", "utf8_to_latin1", kISO8859Charset);
  MethodRows("CP1252", "cp1252_to_utf8", "utf8_to_cp1252", kCP1252Charset);
  DecodeRows("latin1_to_utf16", "ISO-8859-1", kISO8859Charset);
  DecodeRows("cp1252_to_utf16", "windows-1252", kCP1252Charset);
  EncodeRows("utf16_to_latin1", "ISO-8859-1", kISO8859Charset);
  EncodeRows("utf16_to_cp1252", "windows-1252", kCP1252Charset);
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
