#!/usr/bin/env bash
# Builds the benchmark program (Release), runs it with repetitions keeping the
# median and other aggregates as JSON, and writes docs/performance.md and
# docs/performance.png from that JSON.
#   BUILD_DIR  build folder (default build-release)
#   REPS       repetitions per row (default 5)
#   MIN_TIME   seconds per repetition (default 0.1)
#   FILTER     regular expression over row names (default: all rows)
#   PYTHON     the python3 with matplotlib (default /usr/bin/python3)
# Extra arguments go to qzt_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-release}
json=$build/bench.json
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target qzt_bench
echo "load before the run: $(uptime)"
"$build/qzt_bench" --benchmark_repetitions="${REPS:-5}" --benchmark_report_aggregates_only=true \
  --benchmark_min_time="${MIN_TIME:-0.1}" --benchmark_filter="${FILTER:-.}" \
  --benchmark_out="$json" --benchmark_out_format=json "$@"
echo "load after the run: $(uptime)"
# Debian's python3 carries Debian's matplotlib; another python3 first on PATH may not.
python=${PYTHON:-$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3 )}
"$python" "$root/scripts/bench_report.py" "$json" "$root/docs/performance.md" "$root/docs/performance.png"
