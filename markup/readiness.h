// Readiness for markup: whether a string's bytes are such that neither markup
// encoder would change them.
#pragma once

#include <cstddef>
#include <cstdint>

// Mac Roman (0, also the answer of a host that cannot tell), Windows-1252,
// US-ASCII and UTF-8 are the encodings whose bytes are looked at at all.
bool IsMarkupReadyEncoding(uint32_t encoding);

// True when no byte is 0x00, 0x80 or above, or one of the five markup
// characters; control bytes 0x01 to 0x1F and DEL pass. No bytes: true.
// Example: "Hello, world" is ready; "it's" and "café" in UTF-8 are not.
bool AreMarkupReadyBytes(const uint8_t* bytes, size_t n);
bool AreMarkupReadyBytesPlain(const uint8_t* bytes, size_t n);
