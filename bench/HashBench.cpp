// Throughput of the string hash (bytes per second) and of the random generator (numbers per second).
#include "foundation/Random.h"
#include "foundation/StringHash.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Names of the lengths the readers meet: element names, layout variables, resource file names.
std::vector<std::string> MakeNames(size_t length) {
    std::vector<std::string> names;
    // Exactly 64 names are made, so the loops below can pick one with i & 63 instead of a modulo;
    // changing the count means changing that mask too.
    for (int i = 0; i < 64; ++i) {
        std::string s;
        for (size_t j = 0; j < length; ++j) {
            // Only lowercase letters, a to z, varying by name and by position: name 1, position 1
            // gives (7 + 13) % 26 = 20, so 'u'.
            s += static_cast<char>('a' + (i * 7 + j * 13) % 26);
        }
        names.push_back(s);
    }
    return names;
}

void BM_StringHash(benchmark::State &state) {
    const std::vector<std::string> names = MakeNames(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through all 64 names, so successive calls hash different strings of the
        // same length.
        benchmark::DoNotOptimize(QV::StringHash(names[i & 63].c_str()));
        ++i;
    }
    // Bytes per second counts only the state.range(0) characters of each name, not the terminating
    // zero.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StringHash)->Arg(8)->Arg(24)->Arg(4096);

void BM_StringHashNoCase(benchmark::State &state) {
    const std::vector<std::string> names = MakeNames(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QV::StringHashNoCase(names[i & 63].c_str()));
        ++i;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Length 3 is a very short name; 4096 is a long one.
BENCHMARK(BM_StringHashNoCase)->Arg(3)->Arg(4096);

void BM_StringHashWord(benchmark::State &state) {
    const std::vector<std::string> names = MakeNames(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QV::StringHashWord(names[i & 63].c_str()));
        ++i;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StringHashWord)->Arg(8)->Arg(4096);

void BM_RandomNext(benchmark::State &state) {
    QV::MersenneTwister g(12345);
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.Next());
    }
    // Items per second counts one drawn number per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomNext);

void BM_RandomFloat(benchmark::State &state) {
    QV::MersenneTwister g(12345);
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.RandomFloat());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomFloat);

// Course generation reseeds once per difficulty: the seeding includes one full regeneration.
void BM_RandomSeed(benchmark::State &state) {
    QV::MersenneTwister g(1);
    // Incremented on every iteration, so each Seed call is given a different value, starting from
    // 1.
    uint32_t seed = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.Seed(seed++));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomSeed);

} // namespace
