// The version text the library carries: "QZTString version X.Y.Z".
#pragma once

namespace qzt::internal {
// The text inside the library. Referenced from the entry point, so that no
// linker's dead-code removal drops it from any platform's file.
const char* VersionStamp();
}  // namespace qzt::internal
