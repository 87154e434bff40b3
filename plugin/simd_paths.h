// The instruction-set paths fast kernels may take, and which of them this
// processor has. Checked once at run time; the plugin is never built for a
// newer processor than plain x86-64 or arm64.
#pragma once

#include <initializer_list>

// SSE2 comes with every x86-64 processor; SSSE3, AVX2 and AVX-512 (BW and
// VBMI2) are asked of the processor. Other machines take the scalar path.
// BestSimdPath skips AVX2: only the kernels that have an AVX2 path ask for it.
enum class SimdPath { kScalar, kSse2, kSsse3, kAvx2, kAvx512 };

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QZT_X86_PATHS 1
inline bool SimdPathAvailable(SimdPath path) {
  static const bool ssse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  static const bool avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
  }();
  switch (path) {
    case SimdPath::kScalar:
    case SimdPath::kSse2:
      return true;
    case SimdPath::kSsse3:
      return ssse3;
    case SimdPath::kAvx2:
      return avx2;
    case SimdPath::kAvx512:
      return avx512;
  }
  return false;
}
#else
inline bool SimdPathAvailable(SimdPath path) { return path == SimdPath::kScalar; }
#endif

// The fastest path this processor has.
inline SimdPath BestSimdPath() {
  for (SimdPath p : {SimdPath::kAvx512, SimdPath::kSsse3, SimdPath::kSse2})
    if (SimdPathAvailable(p)) return p;
  return SimdPath::kScalar;
}
