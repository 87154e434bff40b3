#!/usr/bin/env bash
# Checks one built plugin library as a host's loader would see it, whatever
# the machine that built it: its architecture, that it exports exactly
# REALPluginMain, that it needs only the platform's own libraries, and that
# it carries the project's version.
#
#   bash scripts/check-library.sh linux-x86_64|linux-arm64|windows-x64|windows-arm64|macos-universal FILE
#
# LLVM's tools read every format here (ELF, PE for x64 and arm64, Mach-O).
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
    llvm-readelf-14 -h "$file" | grep -q "Machine: *$machine" || fail "not built for $machine"
    exports=$(llvm-nm-14 -D --defined-only "$file" | awk '{print $3}')
    [ "$exports" = REALPluginMain ] || fail "exports $(tr '\n' ' ' <<<"$exports")(want REALPluginMain alone)"
    only "needed libraries" "$(llvm-readelf-14 -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')" \
      'libstdc\+\+\.so\.6|libgcc_s\.so\.1|libm\.so\.6|libc\.so\.6|ld-linux-(x86-64|aarch64)\.so\.[12]'
    llvm-readelf-14 -n "$file" | grep -q 'QZTString .*NT_VERSION' || fail "has no QZTString version note"
    ;;
  windows-x64 | windows-arm64)
    dump=$(llvm-objdump-14 -p "$file")
    machine=$([ "$platform" = windows-x64 ] && echo 'coff-x86-64' || echo 'coff-arm64')
    llvm-objdump-14 -f "$file" | grep -q "file format $machine" || fail "not $machine"
    # The export table's names: the lines after "Name" up to a blank line.
    exports=$(awk '/^Export Table:/ {t = 1} t && /Ordinal +RVA +Name/ {n = 1; next} n && NF == 0 {exit} n {print $NF}' <<<"$dump")
    [ "$exports" = REALPluginMain ] || fail "exports $(tr '\n' ' ' <<<"$exports")(want REALPluginMain alone)"
    only "imported DLLs" "$(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump")" \
      'kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|bcrypt\.dll|api-ms-win-[a-z0-9-]+\.dll'
    ;;
  *)
    fail "unknown platform"
    ;;
esac
echo "check-library $platform: $file: ok"
