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
# QZT_CROSS_TESTS=none builds and checks the files without testing.
#
# Under qemu the arm64 stage runs the kernel tests (every path, NEON and
# plain, against its reference), the smoke host, qzt with its plugin (also
# from two threads at once), and the row tests and documented examples: the
# whole suite would take most of the CI's time there. QZT_CROSS_TESTS=full
# runs the whole suite, the thread tests included.
#
# Nothing built for macOS or Windows on Arm64 can run here: those stages
# build the plugin, the kernel tests and the smoke host, and check the
# plugin's file (architectures, exports, the libraries it loads, the oldest
# macOS it runs on). The macOS stage then runs the kernel tests and the smoke
# host built with the same compiler and C++ library (zig's libc++) for Linux
# x86-64, in build-linux-libcxx/.
#
# Under wine the Windows stage runs the kernel tests, the smoke host, qzt.exe
# against the Linux qzt (the README's line, every documented example and the
# row tests' argument lists, answer for answer), and the row tests, host
# kinds and documented examples of the method suite; QZT_CROSS_TESTS=full
# runs the whole method suite there.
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

# QZT_CROSS_TESTS: "short" (the default) runs the tests named above, "full"
# the whole suite where it can run, "none" builds and checks the files only
# (scripts/release.sh).
tests=${QZT_CROSS_TESTS:-short}
case "$tests" in short | full | none) ;; *) fail "QZT_CROSS_TESTS=$tests: short, full or none" ;; esac
untested() {
  echo "cross-build $target: QZT_CROSS_TESTS=none: built and checked, not tested"
  echo "cross-build $target: passed"
  exit 0
}

case "$target" in
  aarch64)
    if ! grep -qx arm64 <<<"$(dpkg --print-foreign-architectures)"; then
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

    bash scripts/check-library.sh linux-arm64 build-aarch64/QZTString.so
    [ "$tests" != none ] || untested
    run=(qemu-aarch64 -L /)  # as the toolchain file's emulator
    # qzt with the plugin beside it, as a user would start it.
    test "$("${run[@]}" build-aarch64/qzt call EncodingToURLQZT "a b+c" 1)" = "a+b%2Bc"
    grep -q '"simdLevels":\["scalar","neon"\]' <<<"$("${run[@]}" build-aarch64/qzt info)"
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
    if [ "$tests" = full ]; then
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
    bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libgtest-dev \
      nlohmann-json3-dev llvm-14
    stage "packages"

    bash scripts/build.sh build-windows-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
      -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF
    stage "build"
    bash scripts/check-library.sh windows-x64 build-windows-x64/QZTString.dll
    [ "$tests" != none ] || untested

    # The Linux qzt, whose answers qzt.exe must repeat (scripts/test.sh has
    # built it already).
    bash scripts/build.sh build -DQZT_WERROR=ON --target qzt
    stage "build of the Linux qzt"

    export WINEPREFIX="$PWD/build-windows-x64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine=/usr/lib/wine/wine64
    "$wine" wineboot --init >/dev/null 2>&1 || true
    stage "export and import checks, wine prefix"

    # The programs run from their directory, the plugin beside qzt.exe.
    cd build-windows-x64
    "$wine" qzt_host_smoke.exe QZTString.dll
    "$wine" qzt_kernel_tests.exe --gtest_brief=1
    stage "kernel tests and smoke host under wine"

    test "$("$wine" qzt.exe call EncodingToURLQZT "a b+c" 1)" = "a+b%2Bc"
    # qzt.exe answers the README's line, every documented example and every
    # argument list of the row tests (but the random rows') as the Linux qzt
    # does: byte for byte, results, exceptions, same, live, allocations, peaks
    # and faults. The one difference allowed is in allocs and peak of a call
    # that raises an exception: the plugin throws a C++ exception inside, and
    # the C++ runtime's record of it is 32 bytes larger on Windows x64 (its
    # unwinder keeps more), and a thread's first exception sets up the
    # runtime's thread state (a dozen allocations more, once).
    lines=compare-lines.jsonl
    echo '{"call": "EncodingToURLQZT", "args": ["a b+c", 1]}' >"$lines"
    awk '/^```example/ {on = 1; next} /^```/ {on = 0} on && NF && !/^=> /' ../docs/methods.md >>"$lines"
    QZT_ROW_LINES=row-lines.jsonl "$wine" qzt_tests.exe --gtest_brief=1 --gtest_filter='RowsTable.*'
    cat row-lines.jsonl >>"$lines"
    ../build/qzt batch <"$lines" >answers-linux.jsonl
    "$wine" qzt.exe batch <"$lines" >answers-windows.jsonl
    python3 - "$lines" answers-linux.jsonl answers-windows.jsonl <<'PY'
import json, sys
# Split at line feeds only: a text may hold other line separators.
lines, linux, windows = (open(p, "rb").read().decode().rstrip("\n").split("\n") for p in sys.argv[1:])
if not (len(lines) == len(linux) == len(windows)):
    sys.exit(f"{len(lines)} lines, {len(linux)} answers on Linux, {len(windows)} under wine")
alike = runtime = 0
for line, a, b in zip(lines, linux, windows):
    if a == b:
        alike += 1
        continue
    x, y = json.loads(a), json.loads(b)
    differ = {k for k in x.keys() | y.keys() if x.get(k) != y.get(k)}
    if differ <= {"allocs", "peak"} and x.get("exception"):
        runtime += 1
        continue
    sys.exit(f"qzt.exe under wine answers otherwise than the Linux qzt:\n  {line[:300]}\n  Linux {a[:300]}\n"
             f"  wine  {b[:300]}")
print(f"qzt.exe under wine: {alike} of {len(lines)} lines answered byte for byte as by the Linux qzt; "
      f"{runtime} alike but for allocs and peak of a raised exception")
PY
    stage "qzt.exe against the Linux qzt"

    if [ "$tests" = full ]; then
      echo "QZT_CROSS_TESTS=full: the whole method suite under wine"
      "$wine" qzt_tests.exe --gtest_brief=1
    else
      echo "under wine: the row tests, the host kinds and the documented examples" \
        "(QZT_CROSS_TESTS=full for the whole method suite)"
      "$wine" qzt_tests.exe --gtest_brief=1 --gtest_filter='RowsTable.*:*/RowsHostKinds.*:Docs.*'
    fi
    stage "method tests under wine"
    cd ..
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
    bash scripts/check-library.sh macos-universal "$dylib"
    for arch in arm64 x86_64; do
      for program in qzt_kernel_tests qzt_host_smoke; do
        [ "$(llvm-lipo-14 -archs "build-macos-$arch/$program" | xargs)" = "$arch" ] || fail "build-macos-$arch/$program is not an $arch program"
      done
    done
    echo "not run: nothing built for macOS can run here (no Mac, no emulator); the kernel tests and the" \
      "smoke host are built and linked for both architectures"
    stage "universal library and checks"
    [ "$tests" != none ] || untested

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
      grep -q 'file format coff-arm64' <<<"$(llvm-objdump-14 -f "build-windows-arm64/$file")" ||
        fail "build-windows-arm64/$file is not an Arm64 Windows file"
    done
    bash scripts/check-library.sh windows-arm64 build-windows-arm64/QZTString.dll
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
