// The plugin's version, carried inside the library so that `qzt info`, a host
// or a person with `strings` can read it from the file: "QZTString version X".
// On ELF systems it is also a note (`readelf -n`); Windows builds add a
// VERSIONINFO resource and macOS builds the dylib's current version.
#include "plugin/version.h"

#include <cstdint>

#ifndef QZT_VERSION
#error "QZT_VERSION is set by the build from the project's version"
#endif

#define QZT_VERSION_STAMP "QZTString version " QZT_VERSION

namespace qzt::internal {
namespace {
#if defined(__ELF__)
struct alignas(4) VersionNote {
  uint32_t nameSize;
  uint32_t descSize;
  uint32_t type;
  char name[12];  // "QZTString" and its NUL, padded to 4 bytes
  char desc[(sizeof(QZT_VERSION_STAMP) + 3) / 4 * 4];
};
[[gnu::used, gnu::section(".note.qztstring.version")]] constexpr VersionNote kVersionNote = {
    sizeof("QZTString"), sizeof(QZT_VERSION_STAMP), 1, "QZTString", QZT_VERSION_STAMP};
#else
constexpr char kVersionStamp[] = QZT_VERSION_STAMP;
#endif
}  // namespace

const char* VersionStamp() {
#if defined(__ELF__)
  return kVersionNote.desc;
#else
  return kVersionStamp;
#endif
}
}  // namespace qzt::internal
