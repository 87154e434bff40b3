// Reading host strings and building new ones with an explicit encoding code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/host_abi.h"

namespace qzt::internal {

struct HostBytes {
  const uint8_t* data;
  int64_t length;
};

// The string's bytes and byte length; nil is empty. A host without
// "StringGetCString" or LenB cannot give a string's bytes: that throws
// TextNotConverted, so no string reads as empty for want of them. The caller
// holds a reference (locks the string) while it uses the bytes.
HostBytes REALGetStringContents(REALstring s);

// The one way results become host strings. Null bytes or a length below 1
// give null (the empty string). A length past 0x7FFFFFFF throws SizedOutOfMemory,
// a string the host could not build throws std::bad_alloc and one it could not
// convert throws TextNotConverted, so no failure reads as an empty result. An all-ASCII result tagged
// Mac Roman, ISO 8859-1, Windows-1252 or unknown is tagged ASCII; UTF-16 and
// UTF-32 input comes back as a UTF-8 string.
REALstring REALBuildUnicodeString(const void* bytes, int64_t length, uint32_t encoding);

// The argument s handed back as a method's result, with the reference a result
// carries. A host that cannot add a reference gets an equal copy instead, so
// that the caller's own reference is never given away; a copy that cannot be
// made throws as REALBuildUnicodeString does.
REALstring ReturnArgument(REALstring s);

// A UTF-8 host string from n code points, built as REALBuildUnicodeString
// builds UTF-32: against the host's limit the result counts four bytes per
// code point, and none gives null. When every one is a Unicode scalar value
// the plugin writes the UTF-8 itself, over the code points, whose room it
// reuses; otherwise the host converts them and refuses what it cannot.
REALstring REALBuildUnicodeStringFromCodePoints(char32_t* points, size_t n);

// A UTF-8 host string from native-order UTF-16 units; byteLength counts bytes.
// Fails as REALBuildUnicodeString does.
REALstring REALBuildUnicodeStringUTF16(const void* units, int64_t byteLength);

}  // namespace qzt::internal
