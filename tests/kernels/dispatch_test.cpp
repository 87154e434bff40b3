// The feature detector and the path picker. A wrong choice of path leaves
// every result the same (each path matches its plain one), so only these
// tests see one: a detector that finds nothing, a cap or CanRun that drops
// what the machine has, a picker that settles on the wrong row.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_list/kernel_list.h"

namespace qzt {
namespace {

// What every processor of the family this build runs on has.
TEST(CpuFeatures, TheDetectorFindsWhatEveryProcessorOfTheFamilyHas) {
#if defined(QZT_X86_PATHS)
  EXPECT_EQ(DetectCpuFeatures() & kSse2, kSse2) << DescribeCpuFeatures(DetectCpuFeatures());
  EXPECT_EQ(DetectCpuFeatures() & kNeon, 0u);
#elif defined(QZT_ARM64_PATHS)
  EXPECT_EQ(DetectCpuFeatures(), CpuFeatures{kNeon}) << DescribeCpuFeatures(DetectCpuFeatures());
#else
  EXPECT_EQ(DetectCpuFeatures(), 0u) << "a build without paths reports no feature";
#endif
}

// The detector against the compiler's own (its runtime asks CPUID and XCR0
// itself), so that a detector that misses a feature, and with it every path
// that needs it, fails here rather than only slowing the plugin down. The
// builds with libc++ (zig's, for macOS and its Linux twin) link no runtime
// that answers it (__cpu_model), so there the test says so instead.
#if defined(QZT_X86_PATHS) && defined(_LIBCPP_VERSION)
TEST(CpuFeatures, TheDetectorAgreesWithTheCompilersRuntime) {
  GTEST_SKIP() << "this build's runtime has no CPU model (__cpu_model) to compare the detector with";
}
#elif defined(QZT_X86_PATHS)
TEST(CpuFeatures, TheDetectorAgreesWithTheCompilersRuntime) {
  __builtin_cpu_init();
  const struct {
    CpuFeature feature;
    bool has;
  } features[] = {
      {kSse2, __builtin_cpu_supports("sse2") != 0},
      {kSsse3, __builtin_cpu_supports("ssse3") != 0},
      {kPopcnt, __builtin_cpu_supports("popcnt") != 0},
      {kBmi1, __builtin_cpu_supports("bmi") != 0},
      {kBmi2, __builtin_cpu_supports("bmi2") != 0},
      {kAvx2, __builtin_cpu_supports("avx2") != 0},
      {kAvx512F, __builtin_cpu_supports("avx512f") != 0},
      {kAvx512BW, __builtin_cpu_supports("avx512bw") != 0},
      {kAvx512VL, __builtin_cpu_supports("avx512vl") != 0},
      {kAvx512Vbmi, __builtin_cpu_supports("avx512vbmi") != 0},
      {kAvx512Vbmi2, __builtin_cpu_supports("avx512vbmi2") != 0},
  };
  const CpuFeatures detected = DetectCpuFeatures();
  for (const auto& f : features)
    EXPECT_EQ((detected & f.feature) != 0, f.has) << DescribeCpuFeatures(f.feature);
}
#endif

// The cap is the level QZT_SIMD names, or none when it is unset.
TEST(CpuFeatures, TheCapIsTheLevelTheEnvironmentNames) {
  const char* value = std::getenv("QZT_SIMD");
  if (!value || !*value) {
    EXPECT_EQ(SimdCapInForce().name, "none");
    EXPECT_EQ(SimdCapInForce().allowed, ~CpuFeatures{0});
    return;
  }
  EXPECT_EQ(SimdCapInForce().name, value);
  for (const SimdLevel& level : kSimdLevels)
    if (level.name == value) {
      EXPECT_EQ(SimdCapInForce().allowed, level.allowed);
    }
}

TEST(CpuFeatures, UsableFeaturesAreTheDetectedOnesUnderTheCap) {
  ASSERT_TRUE(SimdCapInForce().known) << "QZT_SIMD=" << SimdCapInForce().name << " names no level";
  const CpuFeatures usable = DetectCpuFeatures() & SimdCapInForce().allowed;
  EXPECT_EQ(UsableCpuFeatures(), usable);
  EXPECT_TRUE(CanRun(0));
  for (CpuFeatures feature = 1; feature <= kNeon; feature <<= 1) {
    SCOPED_TRACE(DescribeCpuFeatures(feature));
    EXPECT_EQ(CanRun(feature), (usable & feature) == feature);
    EXPECT_EQ(CanRun(feature | kSse2), (usable & (feature | kSse2)) == (feature | kSse2));
  }
}

// Each kernel's choice, found again from its list: the first path whose
// features are all usable. The plain path comes last and needs nothing, so
// some path always fits; a list without one, or none at all, is broken.
TEST(KernelPaths, EveryKernelTakesItsFirstUsablePath) {
  const CpuFeatures usable = DetectCpuFeatures() & SimdCapInForce().allowed;
  const std::vector<ListedKernel> kernels = KernelList();
  ASSERT_FALSE(kernels.empty());
  std::set<std::string> names;
  int fast = 0;
  for (const ListedKernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    EXPECT_TRUE(names.insert(kernel.name).second) << "listed twice";
    ASSERT_FALSE(kernel.paths.empty());
    EXPECT_EQ(kernel.paths.back().needs, 0u) << "the last path is the plain one";
    size_t first = 0;
    while (first + 1 < kernel.paths.size() && (kernel.paths[first].needs & ~usable) != 0) ++first;
    ASSERT_LT(kernel.chosen, kernel.paths.size());
    EXPECT_STREQ(kernel.paths[kernel.chosen].name, kernel.paths[first].name);
    if (kernel.chosen + 1 != kernel.paths.size()) ++fast;
  }
  // Some kernels have a path that needs SSE2 alone, others NEON alone: on a
  // machine with any usable feature, not every kernel may run its plain path.
#if defined(QZT_X86_PATHS) || defined(QZT_ARM64_PATHS)
  if (usable != 0) {
    EXPECT_GT(fast, 0) << "every kernel took its plain path on " << DescribeCpuFeatures(usable);
  }
#endif
}

// Every path but the plain one is a level of simd/levels.h and needs exactly
// what that level needs, so that no row was written by hand with features
// its code was not compiled for; the plain path is "scalar" and needs nothing.
TEST(KernelPaths, EveryPathIsALevelOfTheTable) {
  const std::vector<ListedKernel> kernels = KernelList();
  ASSERT_FALSE(kernels.empty());
  for (const ListedKernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    ASSERT_FALSE(kernel.paths.empty());
    EXPECT_STREQ(kernel.paths.back().name, "scalar");
    for (size_t i = 0; i + 1 < kernel.paths.size(); ++i) {
      const ListedKernel::Path& path = kernel.paths[i];
      const Level* level = nullptr;
      for (const Level& l : kLevels)
        if (std::string_view(l.name) == path.name) level = &l;
      ASSERT_NE(level, nullptr) << "path " << path.name << " names no level";
      EXPECT_EQ(path.needs, level->needs) << "path " << path.name;
    }
  }
}

// A level of QZT_SIMD allows every feature of the levels below it.
TEST(SimdLevels, EachLevelAllowsWhatTheLevelsBelowAllow) {
  for (size_t i = 0; i < std::size(kSimdLevels); ++i) {
    SCOPED_TRACE(std::string(kSimdLevels[i].name));
    if (i > 0 && kSimdLevels[i].name != "neon") {
      EXPECT_EQ(kSimdLevels[i - 1].allowed & ~kSimdLevels[i].allowed, 0u);
    }
  }
}

}  // namespace
}  // namespace qzt
