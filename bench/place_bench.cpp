#include <benchmark/benchmark.h>

#include "tune/crawl.h"
#include "tune/placement.h"

BENCHMARK_MAIN();
