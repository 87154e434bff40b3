// Quoted-printable, single-byte sets and mail helpers: decoding the
// quoted-printable encoding gives the bytes back with every line break as LF,
// for line lengths 2 to 200; the fast quoted-printable and yEnc kernels give
// what the byte-at-a-time ones give on every path, in exact-size buffers; the
// ISO 8859-1 encoder inverts its decoder on bytes without 0x00; yEnc and
// subjects take any bytes.
#include <vector>

#include "encodings/mail.h"
#include "encodings/quoted_printable.h"
#include "fuzz/fuzz_host.h"

using namespace qzt;

namespace {

using fuzzhost::Call;
using fuzzhost::Check;
using fuzzhost::json;

// CR LF, LF CR, CR and LF each become one LF, read from the left.
std::string LineBreaksAsLF(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != c) ++i;
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

void QuotedPrintable(const std::string& bytes, int64_t lineLength) {
  const json s = fuzzhost::StringArg(bytes, "unknown");
  const json encoded = Call("EncodingToQuotedPrintableQZT", json::array({s, lineLength}));
  if (fuzzhost::Refused(encoded)) return;
  const std::string text = fuzzhost::ResultBytes(encoded);
  size_t column = 0;
  for (char c : text) {
    Check(static_cast<uint8_t>(c) < 0x80, "quoted-printable output is not ASCII", s);
    column = c == '\n' ? 0 : column + 1;
    // A line holds at most L - 1 characters with a soft break's "=", plus CR;
    // below 5 an escape alone is longer than that.
    Check(lineLength < 5 || column <= static_cast<size_t>(lineLength), "a quoted-printable line is too long",
          {{"in", s}, {"lineLength", lineLength}, {"out", encoded}});
  }
  const json decoded = Call("DecodingFromQuotedPrintableQZT", json::array({fuzzhost::StringArg(text, "ascii")}));
  Check(fuzzhost::ResultBytes(decoded) == LineBreaksAsLF(bytes), "quoted-printable round trip",
        {{"in", s}, {"lineLength", lineLength}, {"encoded", encoded}, {"decoded", decoded}});
}

void FastKernels(const std::string& bytes, int64_t lineLength) {
  const std::vector<uint8_t> in(bytes.begin(), bytes.end());
  const size_t n = in.size();
  const std::string encoded = QuotedPrintableEncodeScalar(in.data(), n, lineLength);
  std::vector<uint8_t> qp(n), y(n);
  qp.resize(QuotedPrintableDecodeScalar(in.data(), n, qp.data()));
  y.resize(YDecodeScalar(in.data(), n, y.data()));
  const json context = {{"in", fuzzhost::ToHex(bytes)}, {"lineLength", lineLength}};
  const uint64_t extra = kQuotedPrintableExtraBytesPaths.Plain().run(in.data(), n);
  for (const auto& path : fuzzhost::RunnablePaths(kQuotedPrintableExtraBytesPaths))
    Check(path.run(in.data(), n) == extra, std::string("quoted-printable count pass ") + path.name, context);
  for (const auto& path : fuzzhost::RunnablePaths(kQuotedPrintableEncodePaths)) {
    std::vector<uint8_t> room(QuotedPrintableEncodeRoom(in.data(), n, lineLength));
    room.resize(path.run(in.data(), n, lineLength, room.data()));
    Check(std::string(room.begin(), room.end()) == encoded, std::string("fast quoted-printable encoder ") + path.name,
          context);
  }
  for (const auto& path : fuzzhost::RunnablePaths(kQuotedPrintableDecodePaths)) {
    std::vector<uint8_t> out(n);
    out.resize(path.run(in.data(), n, out.data()));
    Check(out == qp, std::string("fast quoted-printable decoder ") + path.name, context);
  }
  for (const auto& path : fuzzhost::RunnablePaths(kYDecodePaths)) {
    std::vector<uint8_t> out(n);
    out.resize(path.run(in.data(), n, out.data()));
    Check(out == y, std::string("fast yEnc decoder ") + path.name, context);
  }
}

void SingleByteSets(const std::string& bytes) {
  const json s = fuzzhost::StringArg(bytes, "unknown");
  const json latin1 = Call("DecodingFromISO8859QZT", json::array({s}));
  if (fuzzhost::Refused(latin1)) return;
  if (bytes.find('\0') == std::string::npos) {
    const std::string text = fuzzhost::ResultBytes(latin1);
    const json back = Call("EncodingToISO8859QZT", json::array({fuzzhost::StringArg(text, "utf8")}));
    Check(fuzzhost::ResultBytes(back) == bytes, "ISO 8859-1 round trip", {{"in", s}, {"decoded", latin1}, {"back", back}});
  }
  const json cp1252 = Call("DecodingFromCP1252QZT", json::array({s}));
  Call("EncodingToCP1252QZT", json::array({fuzzhost::StringArg(fuzzhost::ResultBytes(cp1252), "utf8")}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int64_t lineLength = in.ConsumeIntegralInRange<int64_t>(2, 200);
  const char* encoding = fuzzhost::kEncodings[in.ConsumeIntegral<uint8_t>() % std::size(fuzzhost::kEncodings)];
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  QuotedPrintable(bytes, lineLength);
  FastKernels(bytes, lineLength);
  SingleByteSets(bytes);
  const json s = fuzzhost::StringArg(bytes, encoding);
  for (const char* name : {"EncodingToISO8859QZT", "EncodingToCP1252QZT", "EncodeEmailSubjectQZT",
                           "_yDecodeStringQZT", "DecodingFromQuotedPrintableQZT"})
    Call(name, json::array({s}));
  Call("_yDecodeMemoryQZT", json::array({{{"mb", fuzzhost::ToHex(bytes)}}}));
  return 0;
}
