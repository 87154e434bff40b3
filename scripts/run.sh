#!/usr/bin/env bash
# Builds the plugin and qzt (nothing else: the test command builds the tests
# and the benchmark), then makes a real call through the host stand-in:
# percent-encoding "a b+c" for a form body.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "run: building QZTString and qzt into build/"
bash scripts/build.sh build -DQZT_WERROR=ON --target QZTString qzt
./build/qzt call EncodingToURLQZT "a b+c" 1
echo '{"call": "EncodingToURLQZT", "args": ["a b+c", 1]}' | ./build/qzt batch
