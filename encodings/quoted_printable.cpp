// Quoted-printable on EncodeData: one forward pass in each direction, one
// table look-up per byte for the encoder's classes.
#include "encodings/quoted_printable.h"

#include "plugin/errors.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

constexpr bool IsLineBreak(uint8_t c) { return c == kCR || c == kLF; }

constexpr std::array<int32_t, 256> kCharClasses = [] {
  std::array<int32_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c == '\t' || c == ' ') t[c] = EncodeData::kBlank;
    else if (c == kCR || c == kLF) t[c] = EncodeData::kLineBreak;
    else if (c >= 0x21 && c <= 0x7E && c != '=') t[c] = EncodeData::kLiteral;
    else t[c] = EncodeData::kEncode;
  }
  return t;
}();

// Value of a hex digit of either case, -1 for any other byte.
constexpr std::array<int8_t, 256> kDigitValue = [] {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<int8_t>(c - 'a' + 10);
  return v;
}();

}  // namespace

EncodeData::EncodeData(const uint8_t* in, size_t n, int32_t maxLineLength)
    : input(in), input_size(n), max_line_length(maxLineLength), char_class(kCharClasses) {
  output.reserve(n + 1024);
}

void EncodeData::output_line_break() {
  static constexpr char line_break[2] = {'\r', '\n'};
  output.append(line_break, 2);
  column = 0;
}

void EncodeData::soft_line_break() {
  output.push_back('=');
  output_line_break();
}

// The column arithmetic is 64-bit so that a line limit near 2^31 cannot
// overflow it.
void EncodeData::emit_literally(int c) {
  int64_t next = int64_t{column} + 1;
  if (next >= int64_t{max_line_length} - 1) {
    soft_line_break();
    next = 1;
  }
  column = static_cast<int32_t>(next);
  output.push_back(static_cast<char>(c));
}

void EncodeData::emit_hex_encoded(int c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  int64_t next = int64_t{column} + 3;
  if (next >= int64_t{max_line_length} - 1) {
    soft_line_break();
    next = 3;
  }
  column = static_cast<int32_t>(next);
  const char escape[3] = {'=', hex[(c >> 4) & 15], hex[c & 15]};
  output.append(escape, 3);
}

void EncodeData::write_pending_blank_literally() {
  if (!pending_blank) return;
  emit_literally(pending_blank);
  pending_blank = 0;
}

void EncodeData::consume_line_break_partner(uint8_t c) {
  if (position < input_size && IsLineBreak(input[position]) && input[position] != c) ++position;
}

void EncodeData::Encode() {
  uint64_t hardBreaks = 0;
  while (position < input_size) {
    const uint8_t c = input[position++];
    switch (char_class[c]) {
      case kEncode:
        write_pending_blank_literally();
        emit_hex_encoded(c);
        break;
      case kLiteral:
        write_pending_blank_literally();
        emit_literally(c);
        break;
      case kBlank:
        // Only the last blank of a run is held: it alone may end a line.
        write_pending_blank_literally();
        pending_blank = c;
        break;
      case kLineBreak:
        consume_line_break_partner(c);
        // Transports strip white space at the end of a line, so it is encoded.
        if (pending_blank) emit_hex_encoded(pending_blank);
        pending_blank = 0;
        output_line_break();
        ++hardBreaks;
        break;
    }
  }
  // The end of the input ends a line too.
  if (pending_blank) emit_hex_encoded(pending_blank);
  pending_blank = 0;
  if (hardBreaks > 0 && column > 0) soft_line_break();
}

void EncodeData::Decode() {
  while (position < input_size) {
    const uint8_t c = input[position++];
    if (IsLineBreak(c)) {
      consume_line_break_partner(c);
      output.push_back('\n');
      continue;
    }
    if (c != '=') {
      output.push_back(static_cast<char>(c));
      continue;
    }
    if (position == input_size) break;  // a lone "=" at the end
    const uint8_t d = input[position++];
    if (IsLineBreak(d)) {  // soft line break
      consume_line_break_partner(d);
      continue;
    }
    if (d == ' ' || d == '\t') {
      // A soft break with transport padding; anything else up to the end of
      // the line goes with it.
      while (position < input_size && !IsLineBreak(input[position])) ++position;
      if (position < input_size) consume_line_break_partner(input[position++]);
      continue;
    }
    if (position == input_size) break;  // one digit only
    const uint8_t e = input[position++];
    const int hi = kDigitValue[d];
    const int lo = kDigitValue[e];
    if (hi >= 0 && lo >= 0) output.push_back(static_cast<char>(hi * 16 + lo));
  }
}

std::string QuotedPrintableEncode(const uint8_t* in, size_t n, int64_t lineLen) {
  int32_t maxLineLength = static_cast<int32_t>(static_cast<uint32_t>(lineLen));
  if (maxLineLength <= 1) maxLineLength = 72;
  EncodeData data(in, n, maxLineLength);
  data.Encode();
  return std::move(data.output);
}

std::string QuotedPrintableDecode(const uint8_t* in, size_t n) {
  EncodeData data(in, n, 72);
  data.Decode();
  return std::move(data.output);
}

REALstring EncodingToQuotedPrintable2(REALstring s, int64_t lineLen) {
  if (!s) return nullptr;
  return WithCatchPolicy<REALstring>(nullptr, [&] {
    rbData input(s);
    const std::string out = QuotedPrintableEncode(input.data(), input.size(), lineLen);
    return REALBuildUnicodeString(out.data(), static_cast<int64_t>(out.size()), enc::kASCII);
  });
}

// Decoded bytes may be anything, so they are tagged as raw bytes (an all-ASCII
// result still comes back tagged ASCII).
REALstring DecodingToQuotedPrintable(REALstring s) {
  if (!s) return nullptr;
  return WithCatchPolicy<REALstring>(nullptr, [&] {
    rbData input(s);
    const std::string out = QuotedPrintableDecode(input.data(), input.size());
    return REALBuildUnicodeString(out.data(), static_cast<int64_t>(out.size()), enc::kUnknown);
  });
}
