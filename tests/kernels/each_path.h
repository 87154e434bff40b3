// Runs a check on every instruction-set path of a kernel that this process
// may run, and prints each one it may not (the processor lacks a feature it
// needs, or QZT_SIMD caps it away), once per run.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/kernel_paths.h"

namespace qzt {

inline void ReportPathNotRun(const char* kernel, const char* path, CpuFeatures missing) {
  static std::set<std::string> told;
  const std::string key = std::string(kernel) + " " + path;
  if (!told.insert(key).second) return;
  const CpuFeatures lacking = missing & ~DetectCpuFeatures();
  std::printf("[ NOT RUN  ] path %s of %s: %s\n", path, kernel,
              lacking ? ("this processor lacks " + DescribeCpuFeatures(lacking)).c_str()
                      : ("QZT_SIMD=" + std::string(SimdCapInForce().name) + " caps " +
                         DescribeCpuFeatures(missing)).c_str());
}

// The paths of kernel this process may run, in the registry's order.
template <typename Fn>
std::vector<KernelPath<Fn>> RunnablePaths(const KernelPaths<Fn>& kernel) {
  EXPECT_TRUE(SimdCapInForce().known) << "QZT_SIMD=" << SimdCapInForce().name << " names no level";
  std::vector<KernelPath<Fn>> runnable;
  for (const KernelPath<Fn>& path : kernel.paths()) {
    if (CanRun(path.needs))
      runnable.push_back(path);
    else
      ReportPathNotRun(kernel.kernel(), path.name, path.needs & ~UsableCpuFeatures());
  }
  // The plain path always runs: none at all means the list is broken, not
  // that there was nothing to check.
  EXPECT_FALSE(runnable.empty()) << kernel.kernel() << " has no path this process may run";
  return runnable;
}

template <typename Fn, typename Check>
void ForEachPath(const KernelPaths<Fn>& kernel, Check&& check) {
  for (const KernelPath<Fn>& path : RunnablePaths(kernel)) {
    SCOPED_TRACE(std::string("path ") + path.name + " of " + kernel.kernel());
    check(path);
  }
}

}  // namespace qzt
