// The list of every kernel that has instruction-set paths, for `qzt info`
// and the tests. A kernel with a new path list joins it here.
#include "bytes/bitwise.h"
#include "bytes/distances.h"
#include "bytes/search.h"
#include "bytes/string_extraction.h"
#include "chars/utf8_repair.h"
#include "encodings/hex.h"
#include "encodings/mail.h"
#include "encodings/quoted_printable.h"
#include "encodings/single_byte.h"
#include "encodings/url.h"
#include "markup/html_encoding.h"
#include "markup/markup_decoding.h"
#include "markup/xml_encoding.h"
#include "dispatch/kernel_paths.h"
#include "chars/utf8_decoding.h"

namespace qzt {

namespace {
// Collects one kernel's registry entry: its name, the path this process runs, and every path it
// lists.
template <typename Fn>
KernelChoice ChoiceOf(const KernelPaths<Fn>& kernel) {
  // Calling Chosen here makes the choice if no call has yet, by the same first-usable rule and
  // QZT_SIMD cap a kernel call uses, so the reported path is the one later calls take.
  KernelChoice choice{kernel.kernel(), kernel.Chosen().name, {}};
  // Each path goes in list order, fastest first and the plain one last, with the features it
  // needs, whether or not this processor can run it.
  for (const KernelPath<Fn>& path : kernel.paths()) choice.paths.emplace_back(path.name, path.needs);
  return choice;
}
}  // namespace

// Builds a new vector on each call, in the order written below; a kernel left out of this list is
// not reported.
std::vector<KernelChoice> KernelChoices() {
  return {ChoiceOf(kHtmlEncodePaths),
          ChoiceOf(kHtmlEncodedLengthPaths),
          ChoiceOf(kXmlEncodePaths),
          ChoiceOf(kXmlEncodedLengthPaths),
          ChoiceOf(kDecodeCharacterReferencesPaths),
          ChoiceOf(kUrlEncodePaths),
          ChoiceOf(kUrlDecodePaths),
          ChoiceOf(kHexEncodePaths),
          ChoiceOf(kHexDecodePaths),
          ChoiceOf(kQuotedPrintableEncodePaths),
          ChoiceOf(kQuotedPrintableExtraBytesPaths),
          ChoiceOf(kQuotedPrintableDecodePaths),
          ChoiceOf(kSingleByteEncodePaths),
          ChoiceOf(kSingleByteDecodePaths),
          ChoiceOf(kYDecodePaths),
          ChoiceOf(kUtf8ValidPrefixPaths),
          ChoiceOf(kUtf8ToUtf32Paths),
          ChoiceOf(kUtf8ToUtf16Paths),
          ChoiceOf(kUtf32ToUtf8Paths),
          ChoiceOf(kUtf32Utf8LengthPaths),
          ChoiceOf(kTextRunsPaths),
          ChoiceOf(kFindFirstBytePaths),
          ChoiceOf(kCountOccurrencesPaths),
          ChoiceOf(kApplyMaskPaths),
          ChoiceOf(kEditDistancePaths)};
}

}  // namespace qzt
