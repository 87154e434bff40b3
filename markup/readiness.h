// Readiness for markup: whether a string's bytes are such that neither markup
// encoder would change them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzt {

// True when no byte is 0x00, 0x80 or above, or one of the five markup
// characters; control bytes 0x01 to 0x1F and DEL pass. No bytes: true.
// Example: "Hello, world" is ready; "it's" and "café" in UTF-8 are not.
bool AreMarkupReadyBytes(const uint8_t* bytes, size_t n);
bool AreMarkupReadyBytesPlain(const uint8_t* bytes, size_t n);

}  // namespace qzt
