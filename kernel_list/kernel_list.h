// Every kernel that has instruction-set paths, as `qzt info` and the tests
// see it: its paths in order of preference, the one this process takes, and
// a way to run any of them on bytes. Not part of the plugin, which calls its
// kernels directly. A kernel with a new path list joins kernel_list.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "dispatch/kernel_paths.h"

namespace qzt {

struct ListedKernel {
  struct Path {
    const char* name;
    CpuFeatures needs;
  };
  const char* name;
  std::vector<Path> paths;  // in order of preference; the plain path, needing nothing, last
  size_t chosen;            // the index of the path this process runs

  // Runs paths[path] on input and gives what it wrote as bytes: each kernel's
  // arguments are made from the input (code points from its bytes, valid
  // UTF-8 where a kernel asks for it, several options in turn), so that any
  // input suits any kernel and two paths of one kernel give the same bytes
  // exactly when they agree.
  std::function<std::vector<uint8_t>(size_t path, std::span<const uint8_t> input)> run;
};

// In the order `qzt info` reports them.
std::vector<ListedKernel> KernelList();

}  // namespace qzt
