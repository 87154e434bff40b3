#!/usr/bin/env bash
# Installs the Debian packages of the benchmark peers and the report chart,
# only those missing. The main build and the tests need none of them.
set -euo pipefail
packages=(libbenchmark-dev libsimdjson-dev libglib2.0-dev libcurl4-openssl-dev libgmime-3.0-dev libedlib-dev
          libicu-dev python3-matplotlib)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages and not root: run as root or install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
