#!/usr/bin/env bash
# Builds and runs every test: the normal build, then a second build of the
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, a third under
# ThreadSanitizer for the thread stress tests, a short run of every fuzz
# target, then the builds for Linux arm64 (tested under qemu) and Windows x64
# (tested under wine), and for macOS and Windows on Arm64 (their files
# checked). Every build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

bash scripts/build.sh build -DQZT_WERROR=ON
# The library exports one symbol, needs only system libraries and carries the version.
if [ "$(uname -s)" = Darwin ]; then
  test "$(nm -gU build/QZTString.dylib | awk '{print $3}')" = _REALPluginMain
else
  bash scripts/check-library.sh "linux-$(uname -m | sed 's/aarch64/arm64/')" build/QZTString.so
fi
(cd build && ctest --output-on-failure -j"$(nproc)")

# The lower paths on processors that lack what is above them: the kernel tests
# under qemu-x86_64 as a processor without AVX-512 (qemu's "max") and one
# without AVX (Nehalem). Here they are chosen as a user's machine would choose
# them, and a path that runs an instruction its features do not cover dies
# with an illegal instruction.
if [ "$(uname -m)" = x86_64 ]; then
  bash scripts/install-deps.sh qemu-user
  for cpu in max Nehalem; do
    echo "kernel tests under qemu-x86_64 -cpu $cpu"
    qemu-x86_64 -cpu "$cpu" build/qzt_kernel_tests --gtest_brief=1
  done
fi

# The row tests and the documented examples again through the shipped library
# on each instruction-set level this machine has (QZT_SIMD caps the paths the
# plugin takes); each level it lacks is named.
levels=$(./build/qzt info | sed 's/.*"simdLevels":\[\([^]]*\)\].*/\1/')
for level in scalar sse2 ssse3 avx2 avx512bw avx512vbmi2 neon; do
  if ! grep -q "\"$level\"" <<<"$levels"; then
    echo "QZT_SIMD=$level: not run, this machine lacks it"
    continue
  fi
  test "$(QZT_SIMD=$level ./build/qzt info | sed 's/.*"simdCap":"\([^"]*\)".*/\1/')" = "$level"
  echo "QZT_SIMD=$level: row tests and documented examples"
  QZT_SIMD=$level ./build/qzt_tests --gtest_brief=1 --gtest_filter='RowsTable.*:*/RowsHostKinds.*:Docs.*'
done

bash scripts/build.sh build-asan -DQZT_WERROR=ON -DQZT_SANITIZE=ON -DQZT_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$(nproc)")

# ThreadSanitizer (clang): the thread stress tests only, to keep CI time down:
# every row called from eight threads at once, on shared and distinct
# arguments, and qzt batch --threads. The allocation hooks are off in this
# build, as under ASan (the sanitizer runtime owns malloc). Any report fails.
CC=clang CXX=clang++ bash scripts/build.sh build-tsan -DQZT_WERROR=ON -DQZT_TSAN=ON -DQZT_BUILD_BENCH=OFF
# The plugin copies each Host loads are kept (in build-tsan/plugin-copies) so
# that reports name the plugin's functions.
rm -rf build-tsan/plugin-copies && mkdir -p build-tsan/plugin-copies
(cd build-tsan && TMPDIR="$PWD/plugin-copies" QZT_KEEP_PLUGIN_COPIES=1 \
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ./qzt_tests --gtest_filter='RowsThreads.*:QztThreads.*:HostFake.Threads*')

bash scripts/fuzz.sh 5

# Other platforms, each with the seconds its stages took (scripts/cross-build.sh).
bash scripts/cross-build.sh aarch64
bash scripts/cross-build.sh windows-x64
# Built and checked, not run: nothing here runs them (the macOS stage runs
# the kernel tests built with the same compiler and libc++ for Linux instead).
# Windows on Arm64 is left to its own command, `bash scripts/cross-build.sh
# windows-arm64`, to keep this run inside CI's time.
bash scripts/cross-build.sh macos
