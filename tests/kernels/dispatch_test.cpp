// The feature detector and the path picker. A wrong choice of path leaves
// every result the same (each path matches its plain one), so only these
// tests see one: a detector that finds nothing, a cap or CanRun that drops
// what the machine has, a picker that settles on the wrong row.
#include <cstdio>
#include <string_view>

#include <gtest/gtest.h>

#include "dispatch/kernel_paths.h"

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
// some path always fits.
TEST(KernelPaths, EveryKernelTakesItsFirstUsablePath) {
  const CpuFeatures usable = DetectCpuFeatures() & SimdCapInForce().allowed;
  const std::vector<KernelChoice> kernels = KernelChoices();
  ASSERT_FALSE(kernels.empty());
  int fast = 0;
  for (const KernelChoice& kernel : kernels) {
    SCOPED_TRACE(kernel.kernel);
    ASSERT_FALSE(kernel.paths.empty());
    EXPECT_EQ(kernel.paths.back().second, 0u) << "the last path is the plain one";
    const char* first = nullptr;
    for (const auto& [name, needs] : kernel.paths)
      if ((needs & ~usable) == 0) {
        first = name;
        break;
      }
    EXPECT_STREQ(kernel.chosen, first);
    if (kernel.chosen != kernel.paths.back().first) ++fast;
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
  const std::vector<KernelChoice> kernels = KernelChoices();
  ASSERT_FALSE(kernels.empty());
  for (const KernelChoice& kernel : kernels) {
    SCOPED_TRACE(kernel.kernel);
    ASSERT_FALSE(kernel.paths.empty());
    EXPECT_STREQ(kernel.paths.back().first, "scalar");
    for (size_t i = 0; i + 1 < kernel.paths.size(); ++i) {
      const auto& [name, needs] = kernel.paths[i];
      const Level* level = nullptr;
      for (const Level& l : kLevels)
        if (std::string_view(l.name) == name) level = &l;
      ASSERT_NE(level, nullptr) << "path " << name << " names no level";
      EXPECT_EQ(needs, level->needs) << "path " << name;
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
