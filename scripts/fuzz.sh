#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) in build-fuzz and runs each for a bounded time on a copy of its
# committed seed corpus. Prints the executions per target; exits non-zero when
# any target finds a crash or a failed property.
#   scripts/fuzz.sh [SECONDS_PER_TARGET (default 5)] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift || true

CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DQZT_SANITIZE=ON -DQZT_FUZZ=ON -DQZT_WERROR=ON \
  --target qzt_fuzzers >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" _fuzzer.cpp)"); done
fi

# Running out of memory is an answer the methods give, not a crash: huge
# requests return null to the plugin, which raises the host's exception.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
status=0
for t in "${targets[@]}"; do
  work=build-fuzz/runs/$t
  rm -rf "$work" && mkdir -p "$work/corpus"
  if [ -d "fuzz/corpus/$t" ]; then cp -r "fuzz/corpus/$t/." "$work/corpus/"; fi
  log=$work/log
  if ./build-fuzz/fuzz/"${t}"_fuzzer -max_total_time="$seconds" -rss_limit_mb=0 -malloc_limit_mb=0 \
      -timeout=60 -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  corpus=$(find "$work/corpus" -type f | wc -l)
  printf '%-12s %-7s executions %-10s corpus %s\n' "$t" "$result" "$runs" "$corpus"
  if [ "$result" = FAILED ]; then
    grep -A30 -m1 -E 'PROPERTY FAILED|ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error' "$log" || tail -30 "$log"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null || true
  fi
done
exit $status
