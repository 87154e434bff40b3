#!/usr/bin/env bash
# Installs the Debian packages of the benchmark peers and the report chart
# (with the build's own), only those missing. The main build and the tests
# need none of the peers.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" libsimdjson-dev libglib2.0-dev libcurl4-openssl-dev libgmime-3.0-dev \
  libedlib-dev libxml2-dev python3-matplotlib
