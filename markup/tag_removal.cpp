// Tag removal over UTF-8 bytes: multi-byte characters inside a tag are
// replaced byte by byte, outside they pass through untouched.
#include "markup/tag_removal.h"


#include "plugin/errors.h"
#include "plugin/host_strings.h"
#include "plugin/methods.h"
#include "text/views.h"

std::string RemoveTags(std::string_view text, std::string_view replacement) {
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

REALstring RemoveHTMLTagsWith(REALstring asciiTextWithTags, REALstring replacement) {
  if (!asciiTextWithTags) return nullptr;
  return WithCatchPolicy<REALstring>(nullptr, [&]() -> REALstring {
    rbText text(asciiTextWithTags);
    rbText with(replacement);
    // The replacement ends at its first zero byte.
    const std::string_view withBytes = with.GetUTF8();
    const std::string out = RemoveTags(text.UTF8(), withBytes);
    return REALBuildUnicodeString(out.data(), static_cast<int64_t>(out.size()), enc::kUTF8);
  });
}

REALstring RemoveHTMLTags(REALstring asciiTextWithTags) { return RemoveHTMLTagsWith(asciiTextWithTags, nullptr); }
