// Quoted-printable and yEnc: the kernels, their scalar paths and GMime, each
// row writing into an output buffer allocated per call (GMime writes into the
// caller's buffer, so both sides allocate the same way).
//
// The yEnc input is a payload without line breaks: the method decodes the
// payload only, line breaks being the caller's business. GMime's decoder does
// more on top: it drops CR and LF and keeps two CRC-32s (of the part and of
// the whole) up to date for every byte.
#ifdef QZT_HAVE_GMIME
#include <gmime/gmime.h>
#endif
#include "bench/bench_common.h"
#include "encodings/mail.h"
#include "encodings/quoted_printable.h"

using namespace qzt;

namespace qztbench {
namespace {

// Our encoder ends lines with CR LF, GMime's with LF, and GMime breaks a line
// one column later: both encode the input when they decode to the same bytes.
// Binary input is not compared: the two read line breaks in it differently
// (ours takes CR, LF, CR LF and LF CR each as one break, GMime takes LF and
// CR LF as one and escapes any other CR), so CR CR LF gives two breaks in ours
// and a CR and a break in GMime's, and the outputs are not the same job.
[[maybe_unused]] std::string QpDecoded(std::string_view text) {
  std::string out(text.size(), '\0');
  out.resize(QuotedPrintableDecodeScalar(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                         reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

using Kernel = size_t (*)(const uint8_t*, size_t, uint8_t*);

void BufferRows(const std::string& job, const std::string& impl, std::initializer_list<std::string> inputs,
                size_t (*room)(const uint8_t*, size_t), Kernel kernel) {
  AddRows(job, impl, inputs, [room, kernel](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] {
      Buffer out = NewBuffer(room(Bytes(in), in.size()));
      out.size = kernel(Bytes(in), in.size(), out.bytes.get());
      return out;
    });
  });
}

// The encoder's room from its count pass over the input, as the method sizes it.
size_t QpRoom(const uint8_t* in, size_t n) { return QuotedPrintableEncodeRoom(in, n, 76); }
size_t SameRoom(const uint8_t*, size_t n) { return n; }

void Register() {
  SetReference("qp_encode", [](const std::string& in) { return QuotedPrintableEncodeScalar(Bytes(in), in.size(), 76); });
  BufferRows("qp_encode", "kernel", {"english", "mixed", "binary"}, QpRoom,
             [](const uint8_t* in, size_t n, uint8_t* out) { return QuotedPrintableEncode(in, n, 76, out); });
  AddRows("qp_encode", "scalar", {"english", "mixed", "binary"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(state, [&] { return QuotedPrintableEncodeScalar(Bytes(in), in.size(), 76); });
  });

  SetReference("qp_decode", [](const std::string& in) {
    std::string out(in.size(), '\0');
    out.resize(QuotedPrintableDecodeScalar(Bytes(in), in.size(), reinterpret_cast<uint8_t*>(out.data())));
    return out;
  });
  BufferRows("qp_decode", "kernel", {"english.qp", "mixed.qp"}, SameRoom, QuotedPrintableDecode);
  BufferRows("qp_decode", "scalar", {"english.qp", "mixed.qp"}, SameRoom, QuotedPrintableDecodeScalar);

  SetReference("ydecode", [](const std::string& in) {
    std::string out(in.size(), '\0');
    out.resize(YDecodeScalar(Bytes(in), in.size(), reinterpret_cast<uint8_t*>(out.data())));
    return out;
  });
  BufferRows("ydecode", "kernel", {"binary.yenc"}, SameRoom, YDecode);
  BufferRows("ydecode", "scalar", {"binary.yenc"}, SameRoom, YDecodeScalar);

#ifdef QZT_HAVE_GMIME
  AddRows("qp_encode", "gmime", {"english", "mixed"}, [](benchmark::State& state, const std::string& in) {
    CheckedLoop(
        state,
        [&] {
          Buffer out = NewBuffer(GMIME_QP_ENCODE_LEN(in.size()));
          int qpState = -1;
          guint32 save = 0;
          out.size = g_mime_encoding_quoted_encode_close(Bytes(in), in.size(), out.bytes.get(), &qpState, &save);
          return out;
        },
        QpDecoded);
  });
  BufferRows("qp_decode", "gmime", {"english.qp", "mixed.qp"}, [](const uint8_t*, size_t n) { return n + 3; },
             [](const uint8_t* in, size_t n, uint8_t* out) {
               int qpState = 0;
               guint32 save = 0;
               return g_mime_encoding_quoted_decode_step(in, n, out, &qpState, &save);
             });
  BufferRows("ydecode", "gmime", {"binary.yenc"}, SameRoom, [](const uint8_t* in, size_t n, uint8_t* out) {
    int yState = GMIME_YDECODE_STATE_INIT;
    guint32 pcrc = GMIME_YENCODE_CRC_INIT, crc = GMIME_YENCODE_CRC_INIT;
    return g_mime_ydecode_step(in, n, out, &yState, &pcrc, &crc);
  });
#endif
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qztbench
