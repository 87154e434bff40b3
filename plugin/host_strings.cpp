// Host strings: reading bytes through "StringGetCString" and LenB, building
// through "REALBuildString" and friends with the encoding rules of each code.
#include "plugin/host_strings.h"

#include <cstring>

#include "chars/ascii.h"
#include "chars/utf16.h"
#include "chars/utf8_decoding.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"

namespace qzt::internal {

HostBytes REALGetStringContents(REALstring s) {
  if (!s) return {nullptr, 0};
  if (!REALHasStringBytes()) throw TextNotConverted("bytes");
  const char* p = REALStringGetCString(s);
  int64_t n = REALStringLenB(s);
  if (!p || n <= 0) return {nullptr, 0};
  return {reinterpret_cast<const uint8_t*>(p), n};
}

namespace {

// A string the host built for a non-empty result; null means it could not.
REALstring Built(REALstring s) {
  // Built throws rather than returning null, so a host's failure to build a non-empty string never
  // reaches a caller as the empty string.
  if (!s) throw std::bad_alloc();
  return s;
}

REALstring ConvertAndRelease(REALstring intermediate, uint32_t target) {
  // A null intermediate throws here, before REALConvertString or REALUnlockString is handed a null
  // handle.
  Built(intermediate);
  REALstring converted = REALConvertString(intermediate, target);
  // The intermediate's reference is dropped before the result is checked, so it is released
  // whether or not the conversion worked.
  REALUnlockString(intermediate);
  if (!converted) throw TextNotConverted("UTF-8");
  return converted;
}

REALstring BuildFromUTF32(const void* bytes, int64_t length) {
  // Hosts from 2013.0 build UTF-32 text themselves; older ones get UTF-16.
  if (rbversion_rbversion >= 2013.0)
    return ConvertAndRelease(REALBuildStringWithEncoding(bytes, static_cast<int32_t>(length), enc::kUTF32),
                             enc::kUTF8);
  // Trailing bytes past a multiple of four are ignored: a length of 10 gives 2 code points.
  size_t count = static_cast<size_t>(length) / 4;
  const uint32_t* units = static_cast<const uint32_t*>(bytes);
  // Each code point takes at most two UTF-16 units, plus a terminator. A length below 800 is at
  // most 199 code points, needing at most 399 units, so it fits on the stack.
  uint16_t stackUnits[2 * 200 + 1];
  HeapBuffer<uint16_t> heapUnits;
  uint16_t* out = stackUnits;
  if (length >= 800) {
    heapUnits = HeapBuffer<uint16_t>(2 * count + 1);
    if (!heapUnits.ok()) throw std::bad_alloc();
    out = heapUnits.data();
  }
  size_t n = UTF32ToUTF16ForOldHosts(units, count, out);
  out[n] = 0;
  // The byte length, 2 × n, leaves out the terminator written just above.
  return REALBuildUnicodeStringUTF16(out, static_cast<int64_t>(2 * n));
}

}  // namespace

REALstring ReturnArgument(REALstring s) {
  // A null string needs no reference. Once the lock has taken one, the same handle can be handed
  // back.
  if (!s || REALLockString(s)) return s;
  // An empty string reads as null data, so the copy is built from this non-null byte instead.
  static const uint8_t kNoBytes[1] = {};
  const HostBytes bytes = REALGetStringContents(s);
  CheckResultSize(static_cast<uint64_t>(bytes.length));
  REALstring copy =
      Built(originalREALBuildString(bytes.data ? bytes.data : kNoBytes, static_cast<int32_t>(bytes.length)));
  // The copy keeps the original's encoding tag.
  REALSetStringEncoding(copy, REALGetStringEncoding(s));
  return copy;
}

REALstring REALBuildUnicodeStringFromCodePoints(char32_t* points, size_t n) {
  if (n > 0) CheckResultSize(4 * static_cast<uint64_t>(n));
  if (!points || n == 0) return nullptr;
  // When Utf32Utf8Length answers UINT64_MAX, the code points go to the host unchanged as UTF-32.
  if (Utf32Utf8Length(points, n) == UINT64_MAX) return REALBuildUnicodeString(points, static_cast<int64_t>(4 * n), enc::kUTF32);
  // UTF-8 takes at most four bytes per scalar value, so the output fits within the array's 4 × n
  // bytes.
  const size_t length = Utf32ToUtf8(points, n, reinterpret_cast<char*>(points));
  return REALBuildUnicodeString(points, static_cast<int64_t>(length), enc::kUTF8);
}

REALstring REALBuildUnicodeStringUTF16(const void* units, int64_t byteLength) {
  if (byteLength > 0) CheckResultSize(static_cast<uint64_t>(byteLength));
  if (!units || byteLength < 1) return nullptr;
  const auto length = static_cast<int32_t>(byteLength);
  // Hosts from 2012.0 build UTF-16 text with an encoding; older ones take the
  // bytes and have the encoding set afterwards.
  if (rbversion_rbversion >= 2012.0)
    return ConvertAndRelease(REALBuildStringWithEncoding(units, length, enc::kUTF16), enc::kUTF8);
  // Both paths end in a UTF-8 string, and the UTF-16 intermediate's reference is released by
  // ConvertAndRelease.
  REALstring s = Built(originalREALBuildString(units, length));
  REALSetStringEncoding(s, enc::kUTF16);
  return ConvertAndRelease(s, enc::kUTF8);
}

REALstring REALBuildUnicodeString(const void* bytes, int64_t length, uint32_t encoding) {
  if (length > 0) CheckResultSize(static_cast<uint64_t>(length));
  if (!bytes || length < 1) return nullptr;
  switch (encoding) {
    case enc::kMacRoman:
    case enc::kLatin1:
    case enc::kCP1252:
    case enc::kUnknown:
      // For example, "abc" tagged Latin-1 is retagged ASCII. Bytes of 0x80 or above keep the given
      // tag.
      if (AllBelow0x80(static_cast<const uint8_t*>(bytes), length)) encoding = enc::kASCII;
      break;
    case enc::kUTF16:
      return REALBuildUnicodeStringUTF16(bytes, length);
    case enc::kUTF32:
      return BuildFromUTF32(bytes, length);
    // Any other code is set on the built string as given.
    default:
      break;
  }
  REALstring s = Built(originalREALBuildString(bytes, static_cast<int32_t>(length)));
  REALSetStringEncoding(s, encoding);
  return s;
}

}  // namespace qzt::internal
