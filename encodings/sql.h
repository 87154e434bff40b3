// SQL helpers: undoing MySQL's backslash escapes, and rewriting the boolean
// literals true and false as 1 and 0 outside quoted text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzt {

// Unescapes n bytes into out (room for n bytes) and returns the bytes written.
// A backslash and the byte after it are one pair: \" \% \' \\ \_ give the
// second byte, \0 \Z \b \n \r \t give NUL, 0x1A, BS, LF, CR and TAB (case
// matters: \z is no escape); any other pair is copied whole, and a backslash
// as the very last byte is copied as it is.
// Example: it\'s gives it's; \x stays \x.
size_t MySqlUnescape(const uint8_t* in, size_t n, uint8_t* out);

// Rewrites n bytes into out (room for n bytes: the result is never longer)
// and returns the bytes written. Outside single and double quotes, a word
// true or false (any case) that starts right after a separator and is followed
// by a separator or the end becomes 1 or 0. Separators are the bytes 00..20,
// 80..FF and ( ) , ; - so "=" and "_" are word bytes and "a=true" stays.
// Every other byte, NUL included, is copied.
// Example: "WHERE a = true AND b = FALSE" gives "WHERE a = 1 AND b = 0".
size_t SqlReplaceBoolean(const uint8_t* in, size_t n, uint8_t* out);

}  // namespace qzt
