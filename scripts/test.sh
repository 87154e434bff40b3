#!/usr/bin/env bash
# Builds and runs every test: the normal build, then a second build of the
# tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

bash scripts/build.sh build
test "$(nm -D --defined-only build/QZTString.so | awk '{print $3}')" = REALPluginMain
(cd build && ctest --output-on-failure -j"$(nproc)")

bash scripts/build.sh build-asan -DQZT_SANITIZE=ON -DQZT_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$(nproc)")
