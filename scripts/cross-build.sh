#!/usr/bin/env bash
# Builds the project for another platform and checks what can be checked
# here, testing under an emulator where there is one:
#
#   bash scripts/cross-build.sh aarch64        # Linux arm64, into build-aarch64/, tests under qemu-aarch64
#   bash scripts/cross-build.sh windows-x64    # Windows x64, into build-windows-x64/, tests under wine64
#   bash scripts/cross-build.sh macos          # macOS arm64 + x86-64 with zig, one universal build-macos/QZTString.dylib
#   bash scripts/cross-build.sh windows-arm64  # Windows on Arm64 with zig, into build-windows-arm64/
#
# It installs what it needs with apt-get (as root), and zig into the user's
# cache (scripts/install-zig.sh). Each stage prints the seconds it took.
#
# Under qemu the arm64 stage runs the kernel tests (every path, NEON and
# plain, against its reference), the smoke host, qzt with its plugin, and the
# row tests and documented examples: the whole suite would take most of the
# CI's time there. QZT_CROSS_TESTS=full runs the whole suite but the thread tests:
# qzt --threads N (N > 1) and the tests that call from several threads at
# once do not finish under qemu-aarch64.
#
# Nothing built for macOS or Windows on Arm64 can run here: those stages
# build the plugin, the kernel tests and the smoke host, and check the
# plugin's file (architectures, exports, the libraries it loads, the oldest
# macOS it runs on). The macOS stage then runs the kernel tests and the smoke
# host built with the same compiler and C++ library (zig's libc++) for Linux
# x86-64, in build-linux-libcxx/.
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

fail() {
  echo "cross-build $target: $*" >&2
  exit 1
}

# A Windows DLL exports REALPluginMain alone and imports system DLLs only (no
# compiler runtime): the C runtime's api-ms-win-crt-* set or msvcrt,
# KERNEL32 and bcrypt. llvm-objdump reads x64 and Arm64 files alike.
check_windows_dll() {
  local dll=$1 dump exports imports
  dump=$(llvm-objdump-14 -p "$dll")
  exports=$(awk '/^Export Table:/ {on = 1; next} on && /Ordinal +RVA +Name/ {rows = 1; next}
                 rows && NF == 3 && $1 ~ /^[0-9]+$/ {print $3; next} rows {exit}' <<<"$dump")
  echo "$dll exports: $(tr '\n' ' ' <<<"$exports")"
  [ "$exports" = REALPluginMain ] || fail "$dll exports more or less than REALPluginMain"
  imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump")
  echo "$dll imports: $(tr '\n' ' ' <<<"$imports")"
  [ -n "$imports" ] || fail "$dll: no import table read"
  if grep -viqE '^(kernel32|msvcrt|bcrypt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports"; then
    fail "$dll imports a library that Windows does not ship"
  fi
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
    bash scripts/install-deps.sh g++-aarch64-linux-gnu qemu-user binutils-aarch64-linux-gnu \
      libffi-dev:arm64 libicu-dev:arm64 libgtest-dev:arm64
    stage "packages"

    bash scripts/build.sh build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
      -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF
    stage "build"

    test "$(aarch64-linux-gnu-nm -D --defined-only build-aarch64/QZTString.so | awk '{print $3}')" = REALPluginMain
    aarch64-linux-gnu-readelf -h build-aarch64/QZTString.so | grep -q 'Machine: *AArch64'
    run=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
    # qzt with the plugin beside it, as a user would start it.
    test "$("${run[@]}" build-aarch64/qzt call EncodingToURLQZT "a b+c" 1)" = "a+b%2Bc"
    "${run[@]}" build-aarch64/qzt info | grep -q '"simdLevels":\["scalar","neon"\]'
    "${run[@]}" build-aarch64/qzt_host_smoke build-aarch64/QZTString.so
    threads='RowsThreads|QztThreads|HostFake\.Threads'
    if [ "${QZT_CROSS_TESTS:-short}" = full ]; then
      echo "QZT_CROSS_TESTS=full: the whole suite but the thread tests ($threads), which hang under qemu"
      (cd build-aarch64 && ctest --output-on-failure -j"$(nproc)" -E "$threads")
    else
      echo "under qemu: the kernel tests, the row tests and the documented examples" \
        "(QZT_CROSS_TESTS=full for the whole suite but the thread tests)"
      "${run[@]}" build-aarch64/qzt_kernel_tests --gtest_brief=1
      "${run[@]}" build-aarch64/qzt_tests --gtest_brief=1 --gtest_filter='RowsTable.*:*/RowsHostKinds.*:Docs.*'
    fi
    stage "tests under qemu"
    ;;

  windows-x64)
    bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libgtest-dev llvm-14
    stage "packages"

    bash scripts/build.sh build-windows-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
      -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF
    stage "build"

    check_windows_dll build-windows-x64/QZTString.dll

    export WINEPREFIX="$PWD/build-windows-x64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine=/usr/lib/wine/wine64
    "$wine" wineboot --init >/dev/null 2>&1 || true
    stage "export and import checks, wine prefix"
    (cd build-windows-x64 && "$wine" qzt_host_smoke.exe QZTString.dll)
    (cd build-windows-x64 && "$wine" qzt_kernel_tests.exe --gtest_brief=1)
    stage "tests under wine"
    ;;

  macos)
    # Each architecture in its own build folder with zig
    # (cmake/toolchains/{aarch64,x86_64}-macos.cmake), the plugin's two
    # slices then joined into one file. No libffi or ICU for macOS here: the
    # host stand-in, qzt and the method tests are left out.
    bash scripts/install-deps.sh llvm-14 lld-14 libgtest-dev
    zig=$(bash scripts/install-zig.sh)
    stage "packages and zig"
    for arch in arm64 x86_64; do
      case $arch in arm64) toolchain=aarch64-macos ;; x86_64) toolchain=x86_64-macos ;; esac
      bash scripts/build.sh "build-macos-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$toolchain.cmake" \
        -DQZT_ZIG="$zig" -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF -DQZT_HOST_STANDIN=OFF
      stage "build $arch"
    done

    mkdir -p build-macos
    dylib=build-macos/QZTString.dylib
    llvm-lipo-14 -create build-macos-arm64/QZTString.dylib build-macos-x86_64/QZTString.dylib -output "$dylib"
    archs=$(llvm-lipo-14 -archs "$dylib")
    echo "$dylib architectures: $archs"
    [ "$(xargs -n1 <<<"$archs" | sort | xargs)" = "arm64 x86_64" ] || fail "$dylib is not arm64 and x86_64"
    # The oldest macOS the plugin runs on, as README's Platforms section says.
    macos_min=11.0
    # The project's version, when CMakeLists.txt declares one, is the dylib's current version.
    version=$(sed -n 's/^project(QZTString VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    for arch in arm64 x86_64; do
      exports=$(llvm-objdump-14 --macho --exports-trie --arch="$arch" "$dylib" | awk 'NF >= 2 && $1 ~ /^0x/ {print $2}')
      echo "$dylib ($arch) exports: $(tr '\n' ' ' <<<"$exports")"
      [ "$exports" = _REALPluginMain ] || fail "$dylib ($arch) exports more or less than _REALPluginMain"
      # The install name (the library's own id) aside, the libraries it loads:
      # libSystem only, libc++ being linked in.
      id=$(llvm-objdump-14 --macho --dylib-id --arch="$arch" "$dylib" | awk 'NR > 1 {print $1}')
      loads=$(llvm-objdump-14 --macho --dylibs-used --arch="$arch" "$dylib" | awk 'NR > 1 {print $1}' | grep -vxF "$id")
      echo "$dylib ($arch) loads: $(tr '\n' ' ' <<<"$loads")"
      [ "$loads" = /usr/lib/libSystem.B.dylib ] || fail "$dylib ($arch) loads a library besides libSystem"
      current=$(llvm-objdump-14 --macho --dylibs-used --arch="$arch" "$dylib" |
        awk -v id="$id" '$1 == id {sub(/\)$/, "", $NF); print $NF}')
      echo "$dylib ($arch) current version: $current (project version: ${version:-none declared})"
      if [ -n "$version" ] && [ "$current" != "$version" ]; then
        fail "$dylib ($arch) has current version $current, not the project's $version"
      fi
      minos=$(llvm-objdump-14 --macho --private-headers --arch="$arch" "$dylib" |
        awk '/cmd LC_BUILD_VERSION/ {on = 1} on && $1 == "minos" {print $2; exit}')
      echo "$dylib ($arch) oldest macOS: $minos"
      [ "$minos" = "$macos_min" ] || fail "$dylib ($arch) is built for macOS $minos and later, not $macos_min"
      for program in qzt_kernel_tests qzt_host_smoke; do
        [ "$(llvm-lipo-14 -archs "build-macos-$arch/$program" | xargs)" = "$arch" ] || fail "build-macos-$arch/$program is not an $arch program"
      done
    done
    echo "not run: nothing built for macOS can run here (no Mac, no emulator); the kernel tests and the" \
      "smoke host are built and linked for both architectures"
    stage "universal library and checks"

    # What can run here instead: the kernel tests and the smoke host built by
    # the same compiler with the same libc++, for Linux x86-64.
    bash scripts/build.sh build-linux-libcxx -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-linux-zig.cmake \
      -DQZT_ZIG="$zig" -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF -DQZT_HOST_STANDIN=OFF
    stage "build for Linux x86-64 with zig's libc++"
    build-linux-libcxx/qzt_host_smoke build-linux-libcxx/QZTString.so
    build-linux-libcxx/qzt_kernel_tests --gtest_brief=1
    stage "kernel tests and smoke host with zig's libc++"
    ;;

  windows-arm64)
    # zig for aarch64-windows-gnu (cmake/toolchains/aarch64-windows-gnu.cmake).
    bash scripts/install-deps.sh llvm-14 libgtest-dev
    zig=$(bash scripts/install-zig.sh)
    stage "packages and zig"
    bash scripts/build.sh build-windows-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-windows-gnu.cmake \
      -DQZT_ZIG="$zig" -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF
    stage "build"
    for file in QZTString.dll qzt_kernel_tests.exe qzt_host_smoke.exe; do
      llvm-objdump-14 -f "build-windows-arm64/$file" | grep -q 'file format coff-arm64' ||
        fail "build-windows-arm64/$file is not an Arm64 Windows file"
    done
    check_windows_dll build-windows-arm64/QZTString.dll
    echo "not run: nothing built for Windows on Arm64 can run here (wine runs x86-64 programs only); the" \
      "kernel tests and the smoke host are built and linked"
    stage "export and import checks"
    ;;

  *)
    echo "usage: scripts/cross-build.sh aarch64|windows-x64|macos|windows-arm64" >&2
    exit 2
    ;;
esac
echo "cross-build $target: passed"
