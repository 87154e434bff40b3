// Quoted-printable, single-byte set and yEnc kernels on deterministic 1 MiB
// inputs, beside memcpy of the same bytes and, for the single-byte sets, ICU's
// converters.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encodings/mail.h"
#include "encodings/quoted_printable.h"
#include "encodings/single_byte.h"

namespace {

constexpr size_t kSize = 1 << 20;

// Mail-like text: lines of 40 to 90 characters ending in CR LF, mostly
// printable ASCII with spaces, one byte in ten from the upper half.
const std::string& MailText() {
  static const std::string text = [] {
    std::mt19937 rng(1);
    std::string t;
    t.reserve(kSize);
    while (t.size() < kSize) {
      const size_t line = 40 + rng() % 51;
      for (size_t i = 0; i < line; ++i) {
        const unsigned r = rng() % 100;
        t += r < 15 ? ' ' : r < 25 ? static_cast<char>(0xA0 + rng() % 0x60) : static_cast<char>(0x21 + rng() % 0x5E);
      }
      t += "\r\n";
    }
    t.resize(kSize);
    return t;
  }();
  return text;
}

const std::string& RandomBytes() {
  static const std::string bytes = [] {
    std::mt19937 rng(2);
    std::string b(kSize, '\0');
    for (auto& c : b) c = static_cast<char>(rng());
    return b;
  }();
  return bytes;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void Done(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void MailMemcpy(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), MailText().data(), kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Done(state, kSize);
}
BENCHMARK(MailMemcpy);

void QuotedPrintableEncodeText(benchmark::State& state) {
  std::vector<uint8_t> out(QuotedPrintableEncodeRoom(Bytes(MailText()), kSize, 76));
  for (auto _ : state) benchmark::DoNotOptimize(QuotedPrintableEncode(Bytes(MailText()), kSize, 76, out.data()));
  Done(state, kSize);
}
BENCHMARK(QuotedPrintableEncodeText);

void QuotedPrintableEncodeBinary(benchmark::State& state) {
  std::vector<uint8_t> out(QuotedPrintableEncodeRoom(Bytes(RandomBytes()), kSize, 76));
  for (auto _ : state) benchmark::DoNotOptimize(QuotedPrintableEncode(Bytes(RandomBytes()), kSize, 76, out.data()));
  Done(state, kSize);
}
BENCHMARK(QuotedPrintableEncodeBinary);

void QuotedPrintableDecodeText(benchmark::State& state) {
  const std::string encoded = QuotedPrintableEncodeScalar(Bytes(MailText()), kSize, 76);
  std::vector<uint8_t> out(encoded.size());
  for (auto _ : state) benchmark::DoNotOptimize(QuotedPrintableDecode(Bytes(encoded), encoded.size(), out.data()));
  Done(state, encoded.size());
}
BENCHMARK(QuotedPrintableDecodeText);

// yEnc payload of random bytes: NUL, LF, CR and "=" escaped, as encoders do.
const std::string& YEncPayload() {
  static const std::string payload = [] {
    std::string p;
    for (const char c : RandomBytes()) {
      const auto e = static_cast<uint8_t>(static_cast<uint8_t>(c) + 42);
      if (e == 0 || e == '\n' || e == '\r' || e == '=') {
        p += '=';
        p += static_cast<char>(e + 64);
      } else {
        p += static_cast<char>(e);
      }
    }
    return p;
  }();
  return payload;
}

template <size_t (*Decode)(const uint8_t*, size_t, uint8_t*)>
void YDecodeBench(benchmark::State& state) {
  std::vector<uint8_t> out(YEncPayload().size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decode(Bytes(YEncPayload()), YEncPayload().size(), out.data()));
    benchmark::ClobberMemory();
  }
  Done(state, YEncPayload().size());
}
BENCHMARK(YDecodeBench<YDecode>)->Name("YDecode");
BENCHMARK(YDecodeBench<YDecodeScalar>)->Name("YDecodeScalar");

void SingleByteDecodeCP1252(benchmark::State& state) {
  std::vector<uint16_t> out(kSize);
  for (auto _ : state) {
    SingleByteDecode(Bytes(MailText()), kSize, kCP1252Charset, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Done(state, kSize);
}
BENCHMARK(SingleByteDecodeCP1252);

const std::u16string& MailTextUTF16() {
  static const std::u16string units = [] {
    std::u16string u(kSize, u'\0');
    SingleByteDecode(Bytes(MailText()), kSize, kCP1252Charset, reinterpret_cast<uint16_t*>(u.data()));
    return u;
  }();
  return units;
}

void SingleByteEncodeCP1252(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SingleByteEncode(MailTextUTF16().data(), kSize, kCP1252Charset, out.data()));
    benchmark::ClobberMemory();
  }
  Done(state, kSize);
}
BENCHMARK(SingleByteEncodeCP1252);

// The same conversions through ICU (which substitutes where we drop, so only
// its speed compares).
void IcuDecodeCP1252(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-1252", &status);
  std::vector<UChar> out(kSize + 16);
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_toUChars(cnv, out.data(), int32_t(out.size()), MailText().data(), int32_t(kSize), &status));
    benchmark::ClobberMemory();
  }
  ucnv_close(cnv);
  if (U_FAILURE(status)) state.SkipWithError("ICU conversion failed");
  Done(state, kSize);
}
BENCHMARK(IcuDecodeCP1252);

void IcuEncodeCP1252(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-1252", &status);
  std::vector<char> out(kSize + 16);
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_fromUChars(cnv, out.data(), int32_t(out.size()), MailTextUTF16().data(),
                                             int32_t(kSize), &status));
    benchmark::ClobberMemory();
  }
  ucnv_close(cnv);
  if (U_FAILURE(status)) state.SkipWithError("ICU conversion failed");
  Done(state, kSize);
}
BENCHMARK(IcuEncodeCP1252);

}  // namespace

// Quoted-printable and yEnc in the instrument's rows (job/impl/input/size
// against memcpy in the same run), with GMime as the peer.
#ifdef QZT_HAVE_GMIME
#include <gmime/gmime.h>
#endif
#include "bench/bench_common.h"

namespace qztbench {
namespace {

void Register() {
  AddRows("qp_encode", "kernel", {"english", "mixed", "binary"}, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(QuotedPrintableEncodeRoom(Bytes(in), in.size(), 76));
    for (auto _ : state) benchmark::DoNotOptimize(QuotedPrintableEncode(Bytes(in), in.size(), 76, out.data()));
  });
  AddRows("qp_encode", "scalar", {"english", "mixed", "binary"}, [](benchmark::State& state, const std::string& in) {
    for (auto _ : state) benchmark::DoNotOptimize(QuotedPrintableEncodeScalar(Bytes(in), in.size(), 76));
  });
  AddRows("qp_decode", "kernel", {"english.qp", "mixed.qp"}, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) benchmark::DoNotOptimize(QuotedPrintableDecode(Bytes(in), in.size(), out.data()));
  });
  AddRows("qp_decode", "scalar", {"english.qp", "mixed.qp"}, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) benchmark::DoNotOptimize(QuotedPrintableDecodeScalar(Bytes(in), in.size(), out.data()));
  });
  AddRows("ydecode", "kernel", {"binary.yenc"}, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) benchmark::DoNotOptimize(YDecode(Bytes(in), in.size(), out.data()));
  });
  AddRows("ydecode", "scalar", {"binary.yenc"}, [](benchmark::State& state, const std::string& in) {
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) benchmark::DoNotOptimize(YDecodeScalar(Bytes(in), in.size(), out.data()));
  });
#ifdef QZT_HAVE_GMIME
  AddRows("qp_encode", "gmime", {"english", "mixed", "binary"}, [](benchmark::State& state, const std::string& in) {
    std::vector<unsigned char> out(GMIME_QP_ENCODE_LEN(in.size()));
    for (auto _ : state) {
      int qpState = -1;
      guint32 save = 0;
      benchmark::DoNotOptimize(
          g_mime_encoding_quoted_encode_close(Bytes(in), in.size(), out.data(), &qpState, &save));
    }
  });
  AddRows("qp_decode", "gmime", {"english.qp", "mixed.qp"}, [](benchmark::State& state, const std::string& in) {
    std::vector<unsigned char> out(in.size() + 3);
    for (auto _ : state) {
      int qpState = 0;
      guint32 save = 0;
      benchmark::DoNotOptimize(g_mime_encoding_quoted_decode_step(Bytes(in), in.size(), out.data(), &qpState, &save));
    }
  });
  AddRows("ydecode", "gmime", {"binary.yenc"}, [](benchmark::State& state, const std::string& in) {
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
      int yState = GMIME_YDECODE_STATE_INIT;
      guint32 pcrc = GMIME_YENCODE_CRC_INIT, crc = GMIME_YENCODE_CRC_INIT;
      benchmark::DoNotOptimize(g_mime_ydecode_step(Bytes(in), in.size(), out.data(), &yState, &pcrc, &crc));
    }
  });
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
