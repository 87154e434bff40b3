// Tag removal: drops what stands between angle brackets, or puts a
// replacement in place of each byte there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qzt {

// Walks the bytes with a nesting depth that starts at 0 and never goes below
// it: "<" goes one deeper, ">" inside a tag one shallower, and neither bracket
// is copied. A ">" outside any tag is ordinary text. Outside tags each byte is
// copied; inside, each byte appends the whole replacement once (nothing when
// it is empty). Zero bytes are dropped everywhere. Nothing is known of quotes,
// comments or entities; an unterminated tag hides the rest of the text.
// Throws std::bad_alloc.
// Example: "a>b<c>d" gives "a>bd"; "<p>x</p>" with "*" gives "*x**".
std::string RemoveTags(std::string_view text, std::string_view replacement);
// The same, one byte at a time; RemoveTags must give exactly its result.
std::string RemoveTagsPlain(std::string_view text, std::string_view replacement);

// Room in bytes for the result of RemoveTags with a replacement of
// replacementLength bytes. Without one, the text's own size: nothing is ever
// added. With one, the exact size of the result, counted in a pass over the
// tags: the bytes outside them plus replacementLength for each byte inside.
// The product saturates at UINT64_MAX, so a result far past what a host
// string holds is seen before anything is built.
uint64_t RemoveTagsRoom(std::string_view text, size_t replacementLength);

// RemoveTags into out, which has RemoveTagsRoom bytes; returns the bytes written.
size_t RemoveTagsInto(std::string_view text, std::string_view replacement, char* out);

}  // namespace qzt
