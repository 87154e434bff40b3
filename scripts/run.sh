#!/usr/bin/env bash
# Builds the plugin and qzt, then makes a real call through the host stand-in:
# percent-encoding "a b+c" for a form body.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
./build/qzt call EncodingToURLQZT "a b+c" 1
echo '{"call": "EncodingToURLQZT", "args": ["a b+c", 1]}' | ./build/qzt batch
