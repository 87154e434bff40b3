#!/usr/bin/env bash
# Builds and runs every test: the normal build, then a second build of the
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

bash scripts/build.sh build
test "$(nm -D --defined-only build/QZTString.so | awk '{print $3}')" = REALPluginMain
(cd build && ctest --output-on-failure -j"$(nproc)")

# The row tests and the documented examples again through the shipped library
# on each instruction-set level this machine has (QZT_SIMD caps the paths the
# plugin takes); each level it lacks is named.
levels=$(./build/qzt info | sed 's/.*"simdLevels":\[\([^]]*\)\].*/\1/')
for level in scalar sse2 ssse3 avx2 avx512 neon; do
  if ! grep -q "\"$level\"" <<<"$levels"; then
    echo "QZT_SIMD=$level: not run, this machine lacks it"
    continue
  fi
  test "$(QZT_SIMD=$level ./build/qzt info | sed 's/.*"simdCap":"\([^"]*\)".*/\1/')" = "$level"
  echo "QZT_SIMD=$level: row tests and documented examples"
  QZT_SIMD=$level ./build/qzt_tests --gtest_brief=1 --gtest_filter='RowsTable.*:*/RowsHostKinds.*:Docs.*'
done

bash scripts/build.sh build-asan -DQZT_SANITIZE=ON -DQZT_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$(nproc)")

bash scripts/fuzz.sh 5
