// Quoted-printable and yEnc: the peers from GMime. The kernel and method rows
// join them when the mail encodings land.
#include <string>
#include <vector>

#include "bench/bench_common.h"

#ifdef QZT_HAVE_GMIME
#include <gmime/gmime.h>
#endif

namespace qztbench {
namespace {

void Register() {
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
