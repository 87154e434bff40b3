// Tag removal: drops what stands between angle brackets, or puts a
// replacement in place of each byte there.
#pragma once

#include <string>
#include <string_view>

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
