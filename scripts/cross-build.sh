#!/usr/bin/env bash
# Builds the project for another platform with Debian's cross toolchains and
# tests what can run here under an emulator:
#
#   bash scripts/cross-build.sh aarch64      # Linux arm64, into build-aarch64/, tests under qemu-aarch64
#   bash scripts/cross-build.sh windows-x64  # Windows x64, into build-windows-x64/, tests under wine64
#
# It installs what it needs with apt-get (as root). Each stage prints the
# seconds it took.
#
# Under qemu the arm64 stage runs the kernel tests (every path, NEON and
# plain, against its reference), the smoke host, qzt with its plugin (also
# from two threads at once), and the row tests and documented examples: the
# whole suite would take most of the CI's time there. QZT_CROSS_TESTS=full
# runs the whole suite, the thread tests included.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}

stage_start=$(date +%s)
stage() {
  local now
  now=$(date +%s)
  echo "cross-build $target: $1: $((now - stage_start)) s"
  stage_start=$now
}

case "$target" in
  aarch64)
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      if [ "$(id -u)" -ne 0 ]; then
        echo "the arm64 architecture is not enabled and this is not root: run as root" >&2
        exit 1
      fi
      dpkg --add-architecture arm64
    fi
    # libc6:arm64 is the loader and C library the programs run on under qemu
    # (cmake/toolchains/aarch64-linux-gnu.cmake says why not the cross one).
    bash scripts/install-deps.sh g++-aarch64-linux-gnu qemu-user binutils-aarch64-linux-gnu \
      libc6:arm64 libffi-dev:arm64 libicu-dev:arm64 libgtest-dev:arm64
    stage "packages"

    bash scripts/build.sh build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
      -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF
    stage "build"

    test "$(aarch64-linux-gnu-nm -D --defined-only build-aarch64/QZTString.so | awk '{print $3}')" = REALPluginMain
    aarch64-linux-gnu-readelf -h build-aarch64/QZTString.so | grep -q 'Machine: *AArch64'
    run=(qemu-aarch64 -L /)  # as the toolchain file's emulator
    # qzt with the plugin beside it, as a user would start it.
    test "$("${run[@]}" build-aarch64/qzt call EncodingToURLQZT "a b+c" 1)" = "a+b%2Bc"
    "${run[@]}" build-aarch64/qzt info | grep -q '"simdLevels":\["scalar","neon"\]'
    "${run[@]}" build-aarch64/qzt_host_smoke build-aarch64/QZTString.so
    # The same lines from two threads at once give the one-thread answers
    # byte for byte (each answer's figures are its own call's); a hang is a
    # failure after a minute, not a stalled stage.
    lines='{"call": "EncodingToURLQZT", "args": ["a b+c", 1]}
{"call": "EncodingToHTMLQZT", "args": ["Tom & Jerry"]}
{"call": "DecodingFromHexQZT", "args": ["48656C6C6F"]}
{"call": "CheckUTF8QZT", "args": [{"hex": "C080"}, "?"], "failAlloc": 1}'
    lines=$(for _ in 1 2 3 4; do echo "$lines"; done)
    one=$("${run[@]}" build-aarch64/qzt batch <<<"$lines")
    status=0
    two=$(timeout 60 "${run[@]}" build-aarch64/qzt --threads 2 batch <<<"$lines") || status=$?
    if [ "$status" -eq 124 ]; then
      echo "qzt --threads 2 batch under qemu: not done within 60 s" >&2
      exit 1
    elif [ "$status" -ne 0 ] || [ "$two" != "$one" ]; then
      echo "qzt --threads 2 batch under qemu (status $status): not the one-thread answers" >&2
      diff <(echo "$one") <(echo "$two") >&2 || true
      exit 1
    fi
    echo "qzt --threads 2 batch under qemu: the one-thread answers"
    if [ "${QZT_CROSS_TESTS:-short}" = full ]; then
      echo "QZT_CROSS_TESTS=full: the whole suite"
      (cd build-aarch64 && ctest --output-on-failure -j"$(nproc)")
    else
      echo "under qemu: the kernel tests, the row tests and the documented examples" \
        "(QZT_CROSS_TESTS=full for the whole suite)"
      "${run[@]}" build-aarch64/qzt_kernel_tests --gtest_brief=1
      "${run[@]}" build-aarch64/qzt_tests --gtest_brief=1 --gtest_filter='RowsTable.*:*/RowsHostKinds.*:Docs.*'
    fi
    stage "tests under qemu"
    ;;

  windows-x64)
    bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libgtest-dev
    stage "packages"

    bash scripts/build.sh build-windows-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
      -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF
    stage "build"

    dll=build-windows-x64/QZTString.dll
    dump=$(x86_64-w64-mingw32-objdump -p "$dll")
    # The export table: exactly one name.
    exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next} on {exit}' <<<"$dump")
    if [ "$exports" != REALPluginMain ]; then
      echo "$dll exports: $exports (want REALPluginMain alone)" >&2
      exit 1
    fi
    # The imports: system libraries only, no compiler runtime.
    imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump")
    echo "$dll imports: $(tr '\n' ' ' <<<"$imports")"
    if grep -viqE '^(kernel32|msvcrt|bcrypt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports"; then
      echo "$dll imports a library that Windows does not ship" >&2
      exit 1
    fi

    export WINEPREFIX="$PWD/build-windows-x64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine=/usr/lib/wine/wine64
    "$wine" wineboot --init >/dev/null 2>&1 || true
    stage "export and import checks, wine prefix"
    (cd build-windows-x64 && "$wine" qzt_host_smoke.exe QZTString.dll)
    (cd build-windows-x64 && "$wine" qzt_kernel_tests.exe --gtest_brief=1)
    stage "tests under wine"
    ;;

  *)
    echo "usage: scripts/cross-build.sh aarch64|windows-x64" >&2
    exit 2
    ;;
esac
echo "cross-build $target: passed"
