// The CPU-feature detector: CPUID and XGETBV on x86-64 (GCC, Clang and MSVC),
// NEON on arm64, nothing elsewhere; and the QZT_SIMD cap.
#include "dispatch/cpu_features.h"

#include <cstdlib>
#include <string>

#if defined(__x86_64__) || defined(_M_X64)
#define QZT_CPUID 1
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif
#endif

namespace qzt {

const SimdLevel kSimdLevels[1 + std::size(kLevels)] = {
    {"scalar", 0},
#define QZT_SIMD_LEVEL(name, features, target) {#name, features},
    QZT_EACH_LEVEL(QZT_SIMD_LEVEL)
#undef QZT_SIMD_LEVEL
};

namespace {
#ifdef QZT_CPUID
struct Registers {
  uint32_t eax, ebx, ecx, edx;
};

Registers Cpuid(uint32_t leaf, uint32_t subleaf) {
#if defined(_MSC_VER) && !defined(__clang__)
  int r[4];
  __cpuidex(r, static_cast<int>(leaf), static_cast<int>(subleaf));
  return {static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]), static_cast<uint32_t>(r[2]),
          static_cast<uint32_t>(r[3])};
#else
  Registers r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
#endif
}

// XCR0: which register states the operating system saves on a task switch.
uint64_t EnabledRegisterStates() {
#if defined(_MSC_VER) && !defined(__clang__)
  return _xgetbv(0);
#else
  uint32_t eax, edx;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
#endif
}

// One operating system turns the AVX-512 state on in XCR0 only at a thread's
// first AVX-512 instruction, and says in a system setting that it will.
bool Avx512StateOnFirstUse() {
#if defined(__APPLE__)
  int value = 0;
  size_t size = sizeof value;
  return sysctlbyname("hw.optional.avx512f", &value, &size, nullptr, 0) == 0 && value != 0;
#else
  return false;
#endif
}

bool Bit(uint32_t word, int bit) { return (word >> bit) & 1; }
#endif
}  // namespace

CpuFeatures DetectCpuFeatures() {
  CpuFeatures f = 0;
#ifdef QZT_CPUID
  const uint32_t maxLeaf = Cpuid(0, 0).eax;
  if (maxLeaf < 1) return f;
  const Registers one = Cpuid(1, 0);
  if (Bit(one.edx, 26)) f |= kSse2;
  if (Bit(one.ecx, 9)) f |= kSsse3;
  if (Bit(one.ecx, 23)) f |= kPopcnt;
  const bool osxsave = Bit(one.ecx, 27), avx = Bit(one.ecx, 28);
  const uint64_t xcr0 = osxsave ? EnabledRegisterStates() : 0;
  const bool ymmSaved = (xcr0 & 0x6) == 0x6;                                 // SSE and AVX state
  const bool zmmSaved = ymmSaved && ((xcr0 & 0xE0) == 0xE0 || Avx512StateOnFirstUse());  // mask, ZMM 0-15 high, ZMM 16-31
  if (maxLeaf < 7) return f;
  const Registers seven = Cpuid(7, 0);
  if (Bit(seven.ebx, 3)) f |= kBmi1;
  if (Bit(seven.ebx, 8)) f |= kBmi2;
  if (avx && ymmSaved && Bit(seven.ebx, 5)) f |= kAvx2;
  if (avx && zmmSaved && Bit(seven.ebx, 16)) {
    f |= kAvx512F;
    if (Bit(seven.ebx, 30)) f |= kAvx512BW;
    if (Bit(seven.ebx, 31)) f |= kAvx512VL;
    if (Bit(seven.ecx, 1)) f |= kAvx512Vbmi;
    if (Bit(seven.ecx, 6)) f |= kAvx512Vbmi2;
  }
#elif defined(__aarch64__) || defined(_M_ARM64)
  f |= kNeon;  // every arm64 processor has it
#endif
  return f;
}

std::string DescribeCpuFeatures(CpuFeatures mask) {
  static constexpr const char* kNames[] = {"SSE2",     "SSSE3",     "POPCNT",      "BMI1",
                                           "BMI2",     "AVX2",      "AVX512F",     "AVX512BW",
                                           "AVX512VL", "AVX512VBMI", "AVX512VBMI2", "NEON"};
  std::string out;
  for (size_t bit = 0; bit < std::size(kNames); ++bit)
    if (mask & (CpuFeatures{1} << bit)) {
      if (!out.empty()) out += ' ';
      out += kNames[bit];
    }
  return out;
}

const SimdCap& SimdCapInForce() {
  static const SimdCap cap = []() -> SimdCap {
    const char* value = std::getenv("QZT_SIMD");
    if (!value || !*value) return {"none", ~CpuFeatures{0}, true};
    for (const SimdLevel& level : kSimdLevels)
      if (level.name == value) return {level.name, level.allowed, true};
    // The name the x86-64 levels above avx2 had when they were one.
    if (std::string_view(value) == "avx512") return {"avx512", ~CpuFeatures{0} & ~CpuFeatures{kNeon}, true};
    return {value, 0, false};
  }();
  return cap;
}

CpuFeatures UsableCpuFeatures() {
  static const CpuFeatures usable = DetectCpuFeatures() & SimdCapInForce().allowed;
  return usable;
}

}  // namespace qzt
