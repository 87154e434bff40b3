#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing.
# Runs apt-get as root (directly, or through sudo when it is available).
set -eu

packages="cmake g++ libffi-dev libicu-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev pkg-config"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps: these packages are missing and installing them needs root:$missing" >&2
  exit 1
fi
$as_root apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y --no-install-recommends $missing
