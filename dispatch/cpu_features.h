// What this processor and its operating system let the plugin run, found once
// per process, and the limit the QZT_SIMD environment variable puts on it.
//
// Every instruction-set path of every kernel names the features it needs as a
// bitmask of CpuFeature (dispatch/kernel_paths.h); a path runs only when each of
// them is usable: the processor reports it through CPUID, the operating
// system saves the registers it uses (XCR0 through XGETBV for AVX and
// AVX-512), and QZT_SIMD does not cap it away. On arm64 the detector reports
// NEON, on other machines nothing, so every kernel takes its plain path.
#pragma once

#include <cstdint>
#include <string_view>

// The x86-64 paths are written with per-function target attributes, which
// GCC and Clang know; elsewhere only the plain paths are built.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QZT_X86_PATHS 1
#endif

// The arm64 paths use NEON, which every arm64 processor has, through the
// intrinsics of <arm_neon.h> as GCC and Clang define them; a path still names
// kNeon, so that QZT_SIMD=scalar turns it off.
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define QZT_ARM64_PATHS 1
#endif

// QZT_BEGIN_TARGET("avx2") ... QZT_END_TARGET: every function defined in
// between, member functions included, is compiled for those features, as if
// each carried __attribute__((target("avx2"))). For code written once and
// included once per instruction set.
#define QZT_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define QZT_BEGIN_TARGET(features) \
  QZT_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define QZT_END_TARGET _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define QZT_BEGIN_TARGET(features) _Pragma("GCC push_options") QZT_PRAGMA(GCC target(features))
#define QZT_END_TARGET _Pragma("GCC pop_options")
#endif

namespace qzt {

using CpuFeatures = uint32_t;

enum CpuFeature : CpuFeatures {
  kSse2 = 1u << 0,
  kSsse3 = 1u << 1,
  kPopcnt = 1u << 2,
  kBmi1 = 1u << 3,
  kBmi2 = 1u << 4,
  kAvx2 = 1u << 5,  // with AVX and the YMM state saved by the operating system
  kAvx512F = 1u << 6,  // the AVX-512 ones with the ZMM and mask state saved too
  kAvx512BW = 1u << 7,
  kAvx512VL = 1u << 8,
  kAvx512Vbmi = 1u << 9,
  kAvx512Vbmi2 = 1u << 10,
  kNeon = 1u << 11,
};

// The features of this processor and operating system, whatever QZT_SIMD
// says. Asked of the processor on each call; UsableCpuFeatures keeps it.
CpuFeatures DetectCpuFeatures();

// The names of the features in mask, separated by spaces ("AVX512BW POPCNT").
std::string DescribeCpuFeatures(CpuFeatures mask);

// The level QZT_SIMD names, read once per process: "scalar" (no path but
// the plain ones), "sse2", "ssse3", "avx2" (with POPCNT, BMI1 and BMI2),
// "avx512" (every x86-64 feature) or "neon" (arm64). Unset or empty, nothing is capped ("none"). A value
// that names no level caps everything away, so the plain paths run, and is
// reported with known false: tools and tests refuse to go on with it.
struct SimdCap {
  std::string_view name;  // the level, or the unknown value as it was given
  CpuFeatures allowed;
  bool known;
};
const SimdCap& SimdCapInForce();

// The names QZT_SIMD accepts, lowest first, and the features each allows.
struct SimdLevel {
  std::string_view name;
  CpuFeatures allowed;
  CpuFeatures marks;  // the features that tell a machine has this level
};
extern const SimdLevel kSimdLevels[6];

// DetectCpuFeatures limited by SimdCapInForce, found once; what the paths
// are chosen by.
CpuFeatures UsableCpuFeatures();

// True when every feature in needs is usable.
inline bool CanRun(CpuFeatures needs) { return (needs & ~UsableCpuFeatures()) == 0; }

}  // namespace qzt
