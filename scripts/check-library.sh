#!/usr/bin/env bash
# Checks one built plugin library as a host's loader would see it, whatever
# the machine that built it: its architecture, that it exports exactly
# REALPluginMain, that it needs only the platform's own libraries, and that
# it carries the project's version.
#
#   bash scripts/check-library.sh linux-x86_64|linux-arm64|windows-x64|windows-arm64|macos-universal FILE
#
# LLVM's tools read every format here (ELF, PE for x64 and arm64, Mach-O,
# universal files). Each finding is printed; the first fault stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=$1 file=$2
version=$(sed -n 's/^project(QZTString VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
command -v llvm-objdump-14 >/dev/null || bash scripts/install-deps.sh llvm-14 >&2

fail() {
  echo "check-library $platform: $file: $*" >&2
  exit 1
}
# Every line of $2 must match the extended regular expression $3; $1 names them.
only() {
  local what=$1 lines=$2 allowed=$3
  [ -n "$lines" ] || fail "no $what found"
  if grep -vqE "^($allowed)\$" <<<"$lines"; then
    fail "$what outside ($allowed): $(grep -vE "^($allowed)\$" <<<"$lines" | tr '\n' ' ')"
  fi
}
grep -aq "QZTString version $version" "$file" || fail "does not carry \"QZTString version $version\""

case "$platform" in
  linux-x86_64 | linux-arm64)
    machine=$([ "$platform" = linux-x86_64 ] && echo 'Advanced Micro Devices X86-64' || echo AArch64)
    grep -q "Machine: *$machine" <<<"$(llvm-readelf-14 -h "$file")" || fail "not built for $machine"
    exports=$(llvm-nm-14 -D --defined-only "$file" | awk '{print $3}')
    [ "$exports" = REALPluginMain ] || fail "exports $(tr '\n' ' ' <<<"$exports")(want REALPluginMain alone)"
    only "needed libraries" "$(llvm-readelf-14 -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')" \
      'libstdc\+\+\.so\.6|libgcc_s\.so\.1|libm\.so\.6|libc\.so\.6|ld-linux-(x86-64|aarch64)\.so\.[12]'
    grep -q 'QZTString .*NT_VERSION' <<<"$(llvm-readelf-14 -n "$file")" || fail "has no QZTString version note"
    ;;
  windows-x64 | windows-arm64)
    dump=$(llvm-objdump-14 -p "$file")
    machine=$([ "$platform" = windows-x64 ] && echo 'coff-x86-64' || echo 'coff-arm64')
    grep -q "file format $machine" <<<"$(llvm-objdump-14 -f "$file")" || fail "not $machine"
    # The export table's rows: ordinal, address, name.
    exports=$(awk '/^Export Table:/ {on = 1; next} on && /Ordinal +RVA +Name/ {rows = 1; next}
                   rows && NF == 3 && $1 ~ /^[0-9]+$/ {print $3; next} rows {exit}' <<<"$dump")
    echo "$file exports: $exports"
    [ "$exports" = REALPluginMain ] || fail "exports $(tr '\n' ' ' <<<"$exports")(want REALPluginMain alone)"
    # System DLLs only, no compiler runtime: the C runtime's api-ms-win-crt-*
    # set or msvcrt, KERNEL32 and bcrypt.
    imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump")
    echo "$file imports: $(tr '\n' ' ' <<<"$imports")"
    only "imported DLLs" "$imports" 'kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|bcrypt\.dll|api-ms-win-[a-z0-9-]+\.dll'
    grep -q 'Type: VERSIONINFO' <<<"$(llvm-readobj-14 --coff-resources "$file")" || fail "has no VERSIONINFO resource"
    ;;
  macos-universal)
    archs=$(llvm-lipo-14 -archs "$file")
    echo "$file architectures: $archs"
    [ "$(xargs -n1 <<<"$archs" | sort | xargs)" = "arm64 x86_64" ] || fail "is not arm64 and x86_64"
    # The oldest macOS the slices run on, as the toolchain sets it.
    macos_min=$(sed -n 's/^set(CMAKE_OSX_DEPLOYMENT_TARGET \([0-9.]*\) .*/\1/p' cmake/toolchains/macos-zig.cmake)
    for arch in arm64 x86_64; do
      exports=$(llvm-objdump-14 --macho --exports-trie --arch="$arch" "$file" | awk 'NF >= 2 && $1 ~ /^0x/ {print $2}')
      echo "$file ($arch) exports: $exports"
      [ "$exports" = _REALPluginMain ] || fail "($arch) exports $(tr '\n' ' ' <<<"$exports")(want _REALPluginMain alone)"
      # The install name (the library's own id) aside, the libraries it
      # loads: libSystem only, libc++ being linked in.
      id=$(llvm-objdump-14 --macho --dylib-id --arch="$arch" "$file" | awk 'NR > 1 {print $1}')
      used=$(llvm-objdump-14 --macho --dylibs-used --arch="$arch" "$file")
      loads=$(awk 'NR > 1 {print $1}' <<<"$used" | grep -vxF "$id")
      echo "$file ($arch) loads: $(tr '\n' ' ' <<<"$loads")"
      only "loaded libraries ($arch)" "$loads" '/usr/lib/libSystem\.B\.dylib'
      current=$(awk -v id="$id" '$1 == id {sub(/\)$/, "", $NF); print $NF}' <<<"$used")
      echo "$file ($arch) current version: $current"
      [ "$current" = "$version" ] || fail "($arch) has current version $current, not $version"
      minos=$(llvm-objdump-14 --macho --private-headers --arch="$arch" "$file" |
        awk '/cmd LC_BUILD_VERSION/ {on = 1} on && $1 == "minos" {print $2; exit}')
      echo "$file ($arch) oldest macOS: $minos"
      [ "$minos" = "$macos_min" ] || fail "($arch) is built for macOS $minos and later, not $macos_min"
      # Apple silicon runs only signed code: the linker's ad-hoc signature.
      if [ "$arch" = arm64 ]; then
        grep -q 'cmd LC_CODE_SIGNATURE' <<<"$(llvm-objdump-14 --macho --private-headers --arch=arm64 "$file")" ||
          fail "(arm64) has no code signature, which Apple silicon requires"
      fi
    done
    ;;
  *)
    fail "unknown platform"
    ;;
esac
echo "check-library $platform: $file: ok"
