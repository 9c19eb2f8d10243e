// Benchmark of rebuild_weight_map: the light-source likelihood map of 10 sources at four grid steps.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "analyzer/light_source_map_cache.h"
#include "bench_analyzer.h"

namespace bench {

namespace {

// The argument is the grid step in units of 0.0001. The map cache is emptied before every
// rebuild (outside the timing), so each one builds the map.
void BM_RebuildWeightMap(benchmark::State& state) {
    const float step = static_cast<float>(state.range(0)) * 0.0001f;
    BenchAnalyzer analyzer(light_sources(10), step);
    algos::common::LightSourceMapCache& cache = algos::common::LightSourceMapCache::of_this_thread();
    for (auto _ : state) {
        state.PauseTiming();
        cache.clear();
        state.ResumeTiming();
        analyzer.rebuild_weight_map();
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = static_cast<double>(analyzer.shape_r * analyzer.shape_b);
}

BENCHMARK(BM_RebuildWeightMap)->ArgName("step_e4")->Arg(200)->Arg(100)->Arg(50)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench
