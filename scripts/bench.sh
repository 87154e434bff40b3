#!/usr/bin/env bash
# Builds the benchmark program (Release), runs the report's rows with
# repetitions keeping the median and other aggregates as JSON, and writes
# docs/performance.md, docs/performance.png, docs/performance-scaling.png and
# docs/performance-small.png (16- and 64-byte inputs) from that JSON.
#   BUILD_DIR  build folder (default build-release)
#   REPS       repetitions per row (default 5)
#   MIN_TIME   seconds per repetition (default 0.1)
#   FILTER     regular expression over row names (default: every report row,
#              job/impl/input/size)
#   PYTHON     the python3 with matplotlib (default /usr/bin/python3)
# Extra arguments go to qzt_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-release}
json=$build/bench.json
rm -f "$json"  # a run that writes nothing must not report an older one
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target qzt_bench
echo "load before the run: $(uptime)"
"$build/qzt_bench" --benchmark_repetitions="${REPS:-5}" --benchmark_report_aggregates_only=true \
  --benchmark_min_time="${MIN_TIME:-0.1}" --benchmark_filter="${FILTER:-^[a-z0-9_]+/[a-z0-9_]+/[^/]+/[0-9]+\$}" \
  --benchmark_out="$json" --benchmark_out_format=json "$@"
echo "load after the run: $(uptime)"
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg | sed 's/ /, /g')
export LOAD_AFTER
# Debian's python3 carries Debian's matplotlib; another python3 first on PATH may not.
python=${PYTHON:-$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3 )}
"$python" "$root/scripts/bench_report.py" "$json" "$root/docs/performance.md" "$root/docs/performance.png"
