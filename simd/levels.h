// The instruction-set levels the kernels' fast paths are written for, in one
// table: each level names the processor features a machine needs to run it
// and the compiler target its code is compiled for. A path's code lives in a
// QZT_BEGIN_LEVEL(level) region and its row in a kernel's list is
// QZT_PATH(level, function), which takes the function from that region: the
// features a row asks for and the instructions its code may use come from the
// same line of the table.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

// The x86-64 paths are compiled with target pragmas, which GCC and Clang
// know; elsewhere only the plain paths are built.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QZT_X86_PATHS 1
#endif

// The arm64 paths use NEON, which every arm64 processor has, through the
// intrinsics of <arm_neon.h> as GCC and Clang define them; a path still names
// the neon level, so that QZT_SIMD=scalar turns it off.
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define QZT_ARM64_PATHS 1
#endif

// The intrinsics, for the per-width operations (simd/sse.h and the others),
// which are included inside level regions and so cannot include them.
#ifdef QZT_X86_PATHS
// GCC 12 takes the deliberately undefined pass-through operand of its AVX-512
// intrinsics for an uninitialized value once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif
#ifdef QZT_ARM64_PATHS
#include <arm_neon.h>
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

// The table: QZT_LEVEL_<name>(X) calls X(name, features, target). Each x86-64
// level holds every feature of the one before it, so QZT_SIMD=<level> caps a
// machine at it.
#define QZT_LEVEL_sse2(X) X(sse2, kSse2, "sse2")
#define QZT_LEVEL_ssse3(X) X(ssse3, kSse2 | kSsse3, "sse2,ssse3")
#define QZT_LEVEL_avx2(X) \
  X(avx2, kSse2 | kSsse3 | kPopcnt | kBmi1 | kBmi2 | kAvx2, "sse2,ssse3,popcnt,bmi,bmi2,avx2")
#define QZT_LEVEL_avx512bw(X)                                                             \
  X(avx512bw, kSse2 | kSsse3 | kPopcnt | kBmi1 | kBmi2 | kAvx2 | kAvx512F | kAvx512BW | kAvx512VL, \
    "sse2,ssse3,popcnt,bmi,bmi2,avx2,avx512f,avx512bw,avx512vl")
#define QZT_LEVEL_avx512vbmi2(X)                                                                      \
  X(avx512vbmi2,                                                                                      \
    kSse2 | kSsse3 | kPopcnt | kBmi1 | kBmi2 | kAvx2 | kAvx512F | kAvx512BW | kAvx512VL | kAvx512Vbmi | \
        kAvx512Vbmi2,                                                                                 \
    "sse2,ssse3,popcnt,bmi,bmi2,avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")
#define QZT_LEVEL_neon(X) X(neon, kNeon, "neon")
#define QZT_EACH_LEVEL(X) \
  QZT_LEVEL_sse2(X) QZT_LEVEL_ssse3(X) QZT_LEVEL_avx2(X) QZT_LEVEL_avx512bw(X) QZT_LEVEL_avx512vbmi2(X) QZT_LEVEL_neon(X)

struct Level {
  const char* name;
  CpuFeatures needs;
  const char* target;
};

namespace level {
#define QZT_DEFINE_LEVEL(name, features, target) inline constexpr Level name{#name, features, target};
QZT_EACH_LEVEL(QZT_DEFINE_LEVEL)
#undef QZT_DEFINE_LEVEL
}  // namespace level

// The levels, lowest first (the x86-64 ones, then neon).
inline constexpr Level kLevels[] = {
#define QZT_LIST_LEVEL(name, features, target) level::name,
    QZT_EACH_LEVEL(QZT_LIST_LEVEL)
#undef QZT_LIST_LEVEL
};

}  // namespace qzt

// QZT_BEGIN_TARGET("avx2") ... QZT_END_TARGET: every function defined in
// between, member functions included, is compiled for those features, as if
// each carried __attribute__((target("avx2"))). On arm64 there is nothing to
// turn on: NEON is part of the base instruction set.
#define QZT_PRAGMA(text) _Pragma(#text)
#if defined(QZT_X86_PATHS) && defined(__clang__)
#define QZT_BEGIN_TARGET(features) \
  QZT_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define QZT_END_TARGET _Pragma("clang attribute pop")
#elif defined(QZT_X86_PATHS)
#define QZT_BEGIN_TARGET(features) _Pragma("GCC push_options") QZT_PRAGMA(GCC target(features))
#define QZT_END_TARGET _Pragma("GCC pop_options")
#else
#define QZT_BEGIN_TARGET(features)
#define QZT_END_TARGET
#endif

// QZT_BEGIN_LEVEL(avx2) ... QZT_END_LEVEL: the code of a level's paths, in a
// namespace named after the level and compiled for the level's target.
#define QZT_OPEN_LEVEL(name, features, target) \
  namespace name {                             \
  QZT_BEGIN_TARGET(target)
#define QZT_BEGIN_LEVEL(name) QZT_LEVEL_##name(QZT_OPEN_LEVEL)
#define QZT_END_LEVEL \
  QZT_END_TARGET      \
  }

// A row of a kernel's list of paths (dispatch/kernel_paths.h): the level and
// the function of that name in the level's region.
#define QZT_PATH(lvl, function) \
  { ::qzt::level::lvl.name, ::qzt::level::lvl.needs, lvl::function }
// A row whose function is a driver template instantiated with the block
// function of that name in the level's region: Driver<level::blocks>.
#define QZT_PATH_OF(lvl, Driver, blocks) \
  { ::qzt::level::lvl.name, ::qzt::level::lvl.needs, Driver<lvl::blocks> }
// The plain path, last in every list: needs nothing.
#define QZT_PLAIN_PATH(function) \
  { "scalar", 0, function }
