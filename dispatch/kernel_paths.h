// The registry of instruction-set paths. Each kernel with fast paths lists
// them, in order of preference, each as the level it is compiled for and its
// function in that level's region (simd/levels.h); the last is the plain
// path, which needs nothing. The first path whose
// features are all usable (dispatch/cpu_features.h) is the one the process
// runs: chosen on first use, kept in an atomic pointer (threads that meet the
// kernel first at the same time all find the same path), then one indirect
// call per kernel call. Tests, the benchmark and the fuzz targets run each
// path of the list themselves.
//
//   QZT_BEGIN_LEVEL(avx512bw)
//   size_t HexEncode(const uint8_t* in, size_t n, uint8_t* out) { ... }
//   QZT_END_LEVEL
//   ...
//   constexpr KernelPath<HexFn> kHexEncodeList[] = {
//       QZT_PATH(avx512bw, HexEncode),  // avx512bw::HexEncode
//       QZT_PATH(sse2, HexEncode),
//       QZT_PLAIN_PATH(HexEncodeScalar)};
//   constinit const KernelPaths<HexFn> kHexEncodePaths{"hex_encode", kHexEncodeList};
//   ...
//   kHexEncodePaths(in, n, out);  // the chosen path
#pragma once

#include <atomic>
#include <span>
#include <utility>

#include "dispatch/cpu_features.h"

namespace qzt {

template <typename Fn>
struct KernelPath {
  const char* name;
  CpuFeatures needs;
  Fn* run;
};

template <typename Fn>
class KernelPaths {
 public:
  template <size_t N>
  constexpr KernelPaths(const char* kernel, const KernelPath<Fn> (&paths)[N]) : kernel_(kernel), paths_(paths) {
    static_assert(N > 0);
  }

  const char* kernel() const { return kernel_; }
  std::span<const KernelPath<Fn>> paths() const { return paths_; }

  // The plain path, last in the list; what benchmarks compare against.
  const KernelPath<Fn>& Plain() const { return paths_.back(); }

  // The path this process runs.
  const KernelPath<Fn>& Chosen() const {
    const KernelPath<Fn>* path = chosen_.load(std::memory_order_acquire);
    if (!path) {
      path = &paths_.back();
      for (const KernelPath<Fn>& p : paths_)
        if (CanRun(p.needs)) {
          path = &p;
          break;
        }
      chosen_.store(path, std::memory_order_release);
    }
    return *path;
  }

  template <typename... Args>
  decltype(auto) operator()(Args&&... args) const {
    return Chosen().run(std::forward<Args>(args)...);
  }

 private:
  const char* kernel_;
  std::span<const KernelPath<Fn>> paths_;
  mutable std::atomic<const KernelPath<Fn>*> chosen_{nullptr};
};

}  // namespace qzt
