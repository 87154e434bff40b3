// The operating system's cryptographic random generator, behind one call.
#pragma once

#include <cstddef>

namespace qzt {

// Fills n bytes at out with cryptographically secure random bytes. Returns
// false when the generator fails; out is then unspecified.
bool SystemRandomBytes(void* out, size_t n);

}  // namespace qzt
