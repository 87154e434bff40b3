// The one entry point of the benchmark program; each family's file registers
// its own cases.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
