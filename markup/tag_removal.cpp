// Tag removal over UTF-8 bytes: multi-byte characters inside a tag are
// replaced byte by byte, outside they pass through untouched.
#include "markup/tag_removal.h"

#include <cstdint>
#include <new>

#include "markup/markup_text.h"
#include "plugin/errors.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

namespace {

// The position of the first a or b at or after from, or the size of text.
// Blocks are tested without an early exit inside, so they become vector
// compares; the block that hits is searched byte by byte.
size_t FindEither(std::string_view text, size_t from, char a, char b) {
  constexpr size_t kBlock = 32;
  size_t i = from;
  for (; i + kBlock <= text.size(); i += kBlock) {
    uint8_t hit = 0;
    for (size_t k = 0; k < kBlock; ++k) hit |= TrueMask<uint8_t>(text[i + k] == a) | TrueMask<uint8_t>(text[i + k] == b);
    if (hit) break;
  }
  for (; i < text.size(); ++i)
    if (text[i] == a || text[i] == b) return i;
  return text.size();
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

std::string RemoveTags(std::string_view text, std::string_view replacement) {
  // Runs outside tags are copied whole; inside tags without a replacement
  // only the brackets matter, so the scan jumps from bracket to bracket.
  std::string out;
  out.reserve(text.size() + 10);
  size_t depth = 0;
  for (size_t i = 0; i < text.size();) {
    if (depth == 0) {
      const size_t stop = FindEither(text, i, '<', '\0');
      out.append(text.substr(i, stop - i));
      if (stop < text.size() && text[stop] == '<') depth = 1;
      i = stop + 1;
    } else if (replacement.empty()) {
      const size_t stop = FindEither(text, i, '<', '>');
      if (stop < text.size()) depth += text[stop] == '<' ? 1 : -1;
      i = stop + 1;
    } else {
      const char c = text[i++];
      if (c == '<') ++depth;
      else if (c == '>') --depth;
      else if (c != '\0') out.append(replacement);
    }
  }
  return out;
}

REALstring RemoveHTMLTagsWith(REALstring asciiTextWithTags, REALstring replacement) {
  if (!asciiTextWithTags) return nullptr;
  return WithCatchPolicy<REALstring>(nullptr, [&]() -> REALstring {
    rbText text(asciiTextWithTags);
    rbText with(replacement);
    const std::string_view textBytes = text.UTF8();
    // The replacement ends at its first zero byte.
    const std::string_view withBytes = with.GetUTF8();
    const std::string out = RemoveTags(textBytes, withBytes);
    return REALBuildUnicodeString(out.data(), static_cast<int64_t>(out.size()), enc::kUTF8);
  });
}

REALstring RemoveHTMLTags(REALstring asciiTextWithTags) { return RemoveHTMLTagsWith(asciiTextWithTags, nullptr); }
