// Quoted-printable: encoding of bytes with soft line breaks at a caller-chosen
// line length, and lenient decoding. Line breaks are written as CR LF by the
// encoder and as LF by the decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dispatch/kernel_paths.h"

namespace qzt {

// The byte-at-a-time encoder's output builder for one call: the input cursor,
// the output, the column of the current output line and a held-back blank.
struct EncodeData {
  // How the encoder treats a byte.
  enum CharClass : int32_t { kEncode, kLiteral, kBlank, kLineBreak };

  EncodeData(const uint8_t* in, size_t n, int32_t maxLineLength);

  // A literal byte; a soft break goes first when the line would reach
  // max_line_length - 1 bytes.
  void emit_literally(int c);
  // "=" and two upper-case hex digits; a soft break goes first when the line
  // would reach max_line_length - 1 bytes.
  void emit_hex_encoded(int c);
  // CR LF; the next byte starts a new line.
  void output_line_break();

  // Run one pass over the input, appending to output. May throw
  // std::bad_alloc while output grows.
  void Encode();

  std::string output;
  const uint8_t* input;
  uint64_t input_size;
  uint64_t position = 0;
  int32_t max_line_length;
  std::array<int32_t, 256> char_class;
  int32_t column = 0;         // bytes on the current output line, a soft break's "=" not counted
  int32_t pending_blank = 0;  // the held space or tab, 0 when none

 private:
  void soft_line_break();
  void write_pending_blank_literally();
  // Consumes the byte at position when it is CR or LF and differs from c, so
  // that CR LF and LF CR are one break.
  void consume_line_break_partner(uint8_t c);
};

// The bytes the encoder may write past the encoded text: up to 64 for block
// stores and 4 for a 3-byte piece. QuotedPrintableEncodeRoom includes them.
inline constexpr size_t kQuotedPrintableEncodeSpare = 80;

// Encodes n bytes into out (room as QuotedPrintableEncodeRoom gives) and
// returns the count. lineLen is taken as its low 32 bits, signed; 1 or less
// means 72. Lines carry at most lineLen - 2 bytes before their break; every
// line break of the input becomes CR LF; a blank before a line break or at
// the end of the input is written "=20" or "=09"; input with a line break
// whose last line is not empty ends in a soft break.
// Example: "a \r\nb" with 72 gives "a=20\r\nb=\r\n".
size_t QuotedPrintableEncode(const uint8_t* in, size_t n, int64_t lineLen, uint8_t* out);

// The room out must have for in[0, n) at lineLen: at least the output's
// length plus 80 bytes, which the fast paths may write past it. A count pass
// over the input bounds the output: each byte, the digits of escapes, CR LF
// for breaks and an escaped blank before each, then the soft breaks that
// lines of at least lineLen - 4 bytes allow (one per piece when lineLen is
// below 5). SIZE_MAX when n is too large to bound.
size_t QuotedPrintableEncodeRoom(const uint8_t* in, size_t n, int64_t lineLen);
// The count pass's sum of what the bytes of in[0, n) add beyond themselves
// (two digits for an escape, three for a line break byte), on each path: the
// plain loop over a byte table, and with AVX-512 VBMI 64 bytes a step by
// byte permutes over the same table.
using QuotedPrintableExtraBytesFn = uint64_t(const uint8_t* in, size_t n);
extern const KernelPaths<QuotedPrintableExtraBytesFn> kQuotedPrintableExtraBytesPaths;

// The byte-at-a-time encoder on EncodeData that defines the result; the fast
// paths must match it byte for byte. May throw std::bad_alloc.
std::string QuotedPrintableEncodeScalar(const uint8_t* in, size_t n, int64_t lineLen);

// The encoder on each instruction-set path (SSE2 and AVX-512 copy runs of
// literal bytes 16 or 64 at a time, and AVX-512 encodes 16-byte blocks with
// escapes at once; scalar: runs byte by byte). QuotedPrintableEncode runs the
// path chosen for this process; tests run each one the processor has.
using QuotedPrintableEncodeFn = size_t(const uint8_t* in, size_t n, int64_t lineLen, uint8_t* out);
extern const KernelPaths<QuotedPrintableEncodeFn> kQuotedPrintableEncodePaths;

// Decodes n bytes into out (room for n bytes; the result is never longer)
// and returns the count, never rejecting any input: CR, LF, CR LF and LF CR
// become LF; "=" and a line break is a soft break; "=" and a blank drops the
// rest of the line and its break; "=" and two hex digits (either case) give a
// byte, and any other pair after "=" gives nothing; a "=" at the end gives
// nothing.
// Example: "a=3D=\r\nb=G1" gives "a=b".
size_t QuotedPrintableDecode(const uint8_t* in, size_t n, uint8_t* out);

// The byte-at-a-time decoder that defines the result; the fast paths must
// match it byte for byte.
size_t QuotedPrintableDecodeScalar(const uint8_t* in, size_t n, uint8_t* out);

// The decoder on each instruction-set path (AVX-512: 64-byte blocks of common
// pieces at once; SSE2 and NEON: copy 16 bytes a step up to the next "=", CR
// or LF; scalar: the byte-at-a-time decoder). QuotedPrintableDecode runs the
// path chosen for this process; tests run each one the processor has.
using QuotedPrintableDecodeFn = size_t(const uint8_t* in, size_t n, uint8_t* out);
extern const KernelPaths<QuotedPrintableDecodeFn> kQuotedPrintableDecodePaths;

}  // namespace qzt
