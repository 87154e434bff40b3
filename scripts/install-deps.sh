#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as
# arguments, only those missing. locales-all brings the locales that the
# tests run qzt under (de_DE.UTF-8, fr_FR.UTF-8: qzt --locale); ccache keeps
# compiled objects between builds.
set -euo pipefail
packages=(cmake make g++ pkg-config libffi-dev libicu-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev python3 clang libclang-rt-14-dev locales-all ccache "$@")
missing=()
for p in "${packages[@]}"; do
  grep -q "install ok installed" <<<"$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" || missing+=("$p")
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
