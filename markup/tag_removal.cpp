// Tag removal over UTF-8 bytes: multi-byte characters inside a tag are
// replaced byte by byte, outside they pass through untouched.
#include "markup/tag_removal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "markup/markup_text.h"

namespace qzt {

namespace {

// The position of the first byte at or after from that is one of Stops, or
// the size of text. Blocks are tested without an early exit inside, so they
// become vector compares; the block that hits is searched byte by byte.
template <char... Stops>
size_t FindAny(std::string_view text, size_t from) {
  constexpr size_t kBlock = 32;
  size_t i = from;
  for (; i + kBlock <= text.size(); i += kBlock) {
    uint8_t hit = 0;
    for (size_t k = 0; k < kBlock; ++k) hit |= (TrueMask<uint8_t>(text[i + k] == Stops) | ...);
    if (hit) break;
  }
  for (; i < text.size(); ++i)
    if (((text[i] == Stops) || ...)) return i;
  return text.size();
}

// The walk of RemoveTags by runs: copy(run) for each run of bytes outside
// tags (up to a "<" or a zero byte), and, when inside is set, repeat(k) for
// each run of k bytes inside tags (up to a bracket or a zero byte). Inside
// without repeat only the brackets matter, so the scan jumps from bracket to
// bracket.
template <typename Copy, typename Repeat>
void WalkTags(std::string_view text, bool inside, Copy&& copy, Repeat&& repeat) {
  size_t depth = 0;
  for (size_t i = 0; i < text.size();) {
    size_t stop;
    if (depth == 0) {
      stop = FindAny<'<', '\0'>(text, i);
      copy(text.substr(i, stop - i));
    } else if (inside) {
      stop = FindAny<'<', '>', '\0'>(text, i);
      repeat(stop - i);
    } else {
      stop = FindAny<'<', '>'>(text, i);
    }
    if (stop < text.size() && text[stop] == '<') ++depth;
    if (stop < text.size() && text[stop] == '>' && depth > 0) --depth;
    i = stop + 1;
  }
}

// k copies of piece at o; returns their end. After the first copy, what is
// written already is copied again, doubling each step.
char* Repeat(std::string_view piece, size_t k, char* o) {
  const size_t total = piece.size() * k;
  if (total == 0) return o;
  if (piece.size() == 1) {
    std::memset(o, piece[0], total);
    return o + total;
  }
  std::memcpy(o, piece.data(), piece.size());
  for (size_t done = piece.size(); done < total;) {
    const size_t step = std::min(done, total - done);
    std::memcpy(o + done, o, step);
    done += step;
  }
  return o + total;
}

}  // namespace

std::string RemoveTagsPlain(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size() + 10);
  size_t depth = 0;
  for (const char c : text) {
    if (c == '\0') continue;
    if (c == '<') {
      ++depth;
    } else if (c == '>' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out.push_back(c);
    } else {
      out.append(replacement);
    }
  }
  return out;
}

uint64_t RemoveTagsRoom(std::string_view text, size_t replacementLength) {
  if (replacementLength == 0) return text.size();
  uint64_t outside = 0, inside = 0;
  WalkTags(
      text, true, [&](std::string_view run) { outside += run.size(); }, [&](size_t k) { inside += k; });
  if (inside != 0 && replacementLength > UINT64_MAX / inside) return UINT64_MAX;
  const uint64_t repeated = inside * replacementLength;
  return repeated > UINT64_MAX - outside ? UINT64_MAX : repeated + outside;
}

size_t RemoveTagsInto(std::string_view text, std::string_view replacement, char* out) {
  char* o = out;
  WalkTags(
      text, !replacement.empty(),
      [&](std::string_view run) {
        if (!run.empty()) std::memcpy(o, run.data(), run.size());
        o += run.size();
      },
      [&](size_t k) { o = Repeat(replacement, k, o); });
  return static_cast<size_t>(o - out);
}

std::string RemoveTags(std::string_view text, std::string_view replacement) {
  const uint64_t room = RemoveTagsRoom(text, replacement.size());
  return FilledString<std::string>(room > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(room),
                                   [&](char* out) { return RemoveTagsInto(text, replacement, out); });
}

}  // namespace qzt
