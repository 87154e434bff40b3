// What this processor and its operating system let the plugin run, found once
// per process, and the limit the QZT_SIMD environment variable puts on it.
//
// Every instruction-set path of every kernel names its level (simd/levels.h),
// and so the features it needs; a path runs only when each of them is
// usable: the processor reports it through CPUID, the operating system saves
// the registers it uses (XCR0 through XGETBV for AVX and
// AVX-512), and QZT_SIMD does not cap it away. On arm64 the detector reports
// NEON, on other machines nothing, so every kernel takes its plain path.
#pragma once

#include <string>
#include <string_view>

#include "simd/levels.h"

namespace qzt {

// The features of this processor and operating system, whatever QZT_SIMD
// says. Asked of the processor on each call; UsableCpuFeatures keeps it.
CpuFeatures DetectCpuFeatures();

// The names of the features in mask, separated by spaces ("AVX512BW POPCNT").
std::string DescribeCpuFeatures(CpuFeatures mask);

// The level QZT_SIMD names, read once per process: "scalar" (no path but
// the plain ones), a level of simd/levels.h (sse2, ssse3, avx2, avx512bw,
// avx512vbmi2, neon) or "avx512" (every x86-64 feature). Unset or empty,
// nothing is capped ("none"). A value that names no level caps everything
// away, so the plain paths run, and is reported with known false: tools and
// tests refuse to go on with it.
struct SimdCap {
  std::string_view name;  // the level, or the unknown value as it was given
  CpuFeatures allowed;
  bool known;
};
const SimdCap& SimdCapInForce();

// The names QZT_SIMD accepts, lowest first, and the features each allows:
// "scalar", then the levels of simd/levels.h.
struct SimdLevel {
  std::string_view name;
  CpuFeatures allowed;
};
extern const SimdLevel kSimdLevels[1 + std::size(kLevels)];

// DetectCpuFeatures limited by SimdCapInForce, found once; what the paths
// are chosen by.
CpuFeatures UsableCpuFeatures();

// True when every feature in needs is usable.
inline bool CanRun(CpuFeatures needs) { return (needs & ~UsableCpuFeatures()) == 0; }

}  // namespace qzt
