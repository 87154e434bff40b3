// Unaligned 16-byte loads and stores for the SSE2 and SSSE3 block loops of
// the encodings, from and to any byte address.
#pragma once

#include "dispatch/cpu_features.h"

#ifdef QZT_X86_PATHS
#include <immintrin.h>

namespace qzt {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
#endif

}  // namespace qzt
