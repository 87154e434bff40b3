// Every registered row with arguments drawn from the input: the row, each
// argument's kind, bytes and encoding, and the integers and doubles. Whatever
// the arguments, the host sees no misuse and no leak, and nothing but running
// out of memory is raised.
#include "fuzz/fuzz_host.h"

using fuzzhost::json;
using qzthost::Kind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto& rows = fuzzhost::Host().registration().rows;
  const size_t row = in.ConsumeIntegralInRange<size_t>(0, rows.size() - 1);
  const auto& parameters = rows[row].parsed->parameters;
  json args = json::array();
  size_t ptrLength = 0;  // the buffer behind the last ptr argument
  bool sizeFollowsPtr = false;
  for (const auto& p : parameters) {
    switch (p.kind) {
      case Kind::String: args.push_back(fuzzhost::DrawString(in)); break;
      case Kind::Integer:
        if (sizeFollowsPtr) {
          // The caller's size never passes the buffer it hands over.
          args.push_back(in.ConsumeIntegralInRange<int64_t>(-2, static_cast<int64_t>(ptrLength)));
          sizeFollowsPtr = false;
        } else {
          args.push_back(fuzzhost::DrawInteger(in));
        }
        break;
      case Kind::Double: args.push_back(fuzzhost::DrawDouble(in)); break;
      case Kind::Boolean: args.push_back(in.ConsumeBool()); break;
      case Kind::Ptr:
      case Kind::MemoryBlock: {
        const char* key = p.kind == Kind::Ptr ? "ptr" : "mb";
        if (in.ConsumeIntegral<uint8_t>() % 16 == 0) {
          args.push_back(nullptr);
          ptrLength = 0;
        } else {
          const std::string bytes = in.ConsumeRandomLengthString(2048);
          args.push_back({{key, fuzzhost::ToHex(bytes)}});
          ptrLength = bytes.size();
        }
        sizeFollowsPtr = p.kind == Kind::Ptr;
        break;
      }
      default: fuzzhost::Fail("a parameter kind the rows fuzzer cannot draw", rows[row].declaration);
    }
  }
  // A hex dump's lines hold hexlen x linelen digits: hundreds of megabytes of
  // one line are honoured, but that is work, not an edge.
  if (rows[row].declaration.rfind("HexstringQZT(", 0) == 0) {
    const int64_t hexlen = args[1], linelen = args[2];
    if (hexlen > 0 && linelen > 0 && hexlen < (int64_t{1} << 31) && linelen < (int64_t{1} << 31) &&
        hexlen * linelen > (int64_t{1} << 22)) {
      args[1] = hexlen % 4096 + 1;
      args[2] = linelen % 1024 + 1;
    }
  }
  fuzzhost::Call(row, args);
  return 0;
}
