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
# plain, against its reference), the smoke host, qzt with its plugin, and the
# row tests and documented examples: the whole suite would take most of the
# CI's time there. QZT_CROSS_TESTS=full runs the whole suite but the thread tests:
# qzt --threads N (N > 1) and the tests that call from several threads at
# once do not finish under qemu-aarch64.
#
# Under wine the Windows stage runs the kernel tests, the smoke host, qzt.exe
# against the Linux qzt (the README's line, every documented example and the
# row tests' argument lists, answer for answer) and the whole method suite,
# which takes a few minutes more than the row tests alone there.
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
    bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libgtest-dev \
      nlohmann-json3-dev
    stage "packages"

    bash scripts/build.sh build-windows-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
      -DQZT_WERROR=ON -DQZT_BUILD_BENCH=OFF
    stage "build"
    # The Linux qzt, whose answers qzt.exe must repeat (scripts/test.sh has
    # built it already).
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZT_WERROR=ON >/dev/null
    cmake --build build -j"$(nproc)" --target qzt
    stage "build of the Linux qzt"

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

    "$wine" qzt_tests.exe --gtest_brief=1
    stage "method tests under wine"
    cd ..
    ;;

  *)
    echo "usage: scripts/cross-build.sh aarch64|windows-x64" >&2
    exit 2
    ;;
esac
echo "cross-build $target: passed"
