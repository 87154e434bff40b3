// SystemRandomBytes on each platform: getrandom on Linux, arc4random_buf on
// macOS and the BSDs, BCryptGenRandom on Windows.
#include "bytes/system_random.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#if defined(_MSC_VER)
#pragma comment(lib, "bcrypt")  // GCC links it through CMake
#endif
#elif defined(__linux__)
#include <sys/random.h>
#include <cerrno>
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <stdlib.h>
#else
#error "no cryptographic random generator known for this platform"
#endif

#include <cstdint>

namespace qzt {

bool SystemRandomBytes(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
#if defined(_WIN32)
  while (n > 0) {
    const ULONG chunk = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += chunk;
    n -= chunk;
  }
  return true;
#elif defined(__linux__)
  // getrandom may return fewer bytes than asked (large requests, signals).
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
#else
  arc4random_buf(p, n);
  return true;
#endif
}

}  // namespace qzt
