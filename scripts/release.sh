#!/usr/bin/env bash
# Builds the library for every platform and writes one archive per platform
# into dist/, with dist/SHA256SUMS:
#
#   dist/QZTString-<version>-linux-x86_64.tar.gz    QZTString.so
#   dist/QZTString-<version>-linux-arm64.tar.gz     QZTString.so
#   dist/QZTString-<version>-windows-x64.zip        QZTString.dll
#   dist/QZTString-<version>-windows-arm64.zip      QZTString.dll
#   dist/QZTString-<version>-macos-universal.zip    QZTString.dylib (arm64 and x86_64)
#
# each with docs/methods.md and a README.txt of what is inside.
#
#   bash scripts/release.sh                        # every platform
#   bash scripts/release.sh linux-x86_64 windows-x64
#
# Each library comes from the same build tree and options as the test command
# uses (build/, build-aarch64/, ...), built and checked (architecture,
# exports, imports) but not tested here: after `bash scripts/test.sh` the
# archives hold the very binaries the tests ran. The archives are
# reproducible: names sorted, owner 0, every time the last commit's.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(QZTString VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
all=(linux-x86_64 linux-arm64 windows-x64 windows-arm64 macos-universal)
platforms=("$@")
((${#platforms[@]})) || platforms=("${all[@]}")
bash scripts/install-deps.sh zip llvm-14
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)

# The library file of one platform, built and checked.
build() {
  case "$1" in
    linux-x86_64)
      bash scripts/build.sh build -DQZT_WERROR=ON >&2
      bash scripts/check-library.sh linux-x86_64 build/QZTString.so >&2
      echo build/QZTString.so ;;
    linux-arm64) QZT_CROSS_TESTS=none bash scripts/cross-build.sh aarch64 >&2; echo build-aarch64/QZTString.so ;;
    windows-x64) QZT_CROSS_TESTS=none bash scripts/cross-build.sh windows-x64 >&2; echo build-windows-x64/QZTString.dll ;;
    windows-arm64) QZT_CROSS_TESTS=none bash scripts/cross-build.sh windows-arm64 >&2; echo build-windows-arm64/QZTString.dll ;;
    macos-universal) QZT_CROSS_TESTS=none bash scripts/cross-build.sh macos >&2; echo build-macos/QZTString.dylib ;;
    *) echo "release: unknown platform $1 (one of: ${all[*]})" >&2; exit 2 ;;
  esac
}

readme() {
  local platform=$1 library=$2
  cat <<TEXT
QZTString $version for $platform

$(printf '%-16s' "$library")the plugin: a shared library that exports one entry,
                REALPluginMain, and registers 64 global methods
methods.md      every method: its declarations, what it returns, examples
README.txt      this file

Install: put the library where the host looks for plugins. It needs only the
system's own libraries$(case $platform in
  windows-*) echo " (KERNEL32, bcrypt and the C runtime)" ;;
  macos-*) echo " (libSystem), macOS $(sed -n 's/^set(CMAKE_OSX_DEPLOYMENT_TARGET \([0-9.]*\) .*/\1/p' cmake/toolchains/macos-zig.cmake) or later, Apple silicon or Intel" ;;
  linux-*) echo " (the C and C++ libraries and libgcc_s), glibc $(llvm-objdump-14 -T "$3" | grep -o 'GLIBC_[0-9.]*' | sort -V | tail -n 1 | cut -d_ -f2) or later" ;;
esac).

The archive's SHA-256 is in SHA256SUMS beside it. Changes: CHANGELOG.md in
the source tree.
TEXT
}

mkdir -p dist
for platform in "${platforms[@]}"; do
  file=$(build "$platform")
  library=$(basename "$file")
  name=QZTString-$version-$platform
  stage=$(mktemp -d)
  mkdir "$stage/$name"
  # Debug information stays in the build tree. A Mach-O library holds none
  # (it stays in the object files), and stripping would break the arm64
  # slice's signature: it goes as it is.
  case "$platform" in
    macos-*) cp "$file" "$stage/$name/$library" ;;
    *) llvm-strip-14 --strip-debug -o "$stage/$name/$library" "$file" ;;
  esac
  cp docs/methods.md "$stage/$name/methods.md"
  readme "$platform" "$library" "$file" >"$stage/$name/README.txt"
  find "$stage/$name" -exec touch -h -d "@$epoch" {} +
  case "$platform" in
    linux-*)
      archive=$name.tar.gz
      tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$name" \
        | gzip -n -9 >"dist/$archive" ;;
    *)
      archive=$name.zip
      rm -f "dist/$archive"
      (cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$OLDPWD/dist/$archive" -@) ;;
  esac
  rm -rf "$stage"
  echo "release: dist/$archive"
done
(cd dist && shopt -s nullglob && sha256sum QZTString-"$version"-*.tar.gz QZTString-"$version"-*.zip | sort -k2 >SHA256SUMS)
cat dist/SHA256SUMS
