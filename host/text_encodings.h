// The host's text encodings: the eight codes it knows, their names on the
// command line and in batch lines, and exact conversion among them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzthost {

bool IsKnownEncoding(uint32_t code);

// "macroman", "utf16", "latin1", "cp1252", "ascii", "unknown", "utf8", "utf32",
// or any 32-bit code as a decimal or 0x-prefixed number.
std::optional<uint32_t> EncodingFromName(std::string_view name);
std::string EncodingName(uint32_t code);  // the name above, or the number in hex

// The bytes of text in encoding `from` re-encoded in `to`, or nothing when the
// conversion is not exact: an illegal or truncated sequence in the source, a
// character the target lacks, or a code outside the eight. "Unknown" holds raw
// bytes and converts only when they are all ASCII. UTF-16 and UTF-32 are in
// native byte order and carry no byte-order mark of their own.
std::optional<std::string> ConvertText(std::string_view bytes, uint32_t from, uint32_t to);

}  // namespace qzthost
