// Core string benchmarks: formatting into a reused string, the common pattern of messages and keys.
#include "foundation/String.h"

#include <benchmark/benchmark.h>

static void BM_PrintfReused(benchmark::State &state) {
    QV::StringDyn s;
    int i = 0;
    for (auto _ : state) {
        s.Printf("window_%s_%d:%f", "left", i++, 0.5);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintfReused);

static void BM_AppendChar(benchmark::State &state) {
    for (auto _ : state) {
        QV::StringDyn s;
        for (int i = 0; i < 1024; ++i)
            s.AppendChar(char('a' + i % 26));
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_AppendChar);
