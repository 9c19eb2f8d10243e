// Benchmark of the map rebuild: the light-source likelihood map of 10 sources at four grid steps.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "analyzer/light_source_map_cache.h"
#include "bench_analyzer.h"

namespace bench {

namespace {

// The argument is the grid step in units of 0.0001. The map cache is emptied before every
// rebuild (outside the timing), so each one builds the map.
void BM_RebuildWeightMap(benchmark::State& state) {
    const float step = static_cast<float>(state.range(0)) * 0.0001f;
    const std::vector<LightSource> lights = light_sources(10);
    BenchAnalyzer analyzer(lights, step);
    algos::common::LightSourceMapCache& cache = algos::common::LightSourceMapCache::of_this_thread();
    for (auto _ : state) {
        state.PauseTiming();
        cache.clear();
        state.ResumeTiming();
        analyzer.set_lights(lights);
        benchmark::ClobberMemory();
    }
    const auto map = analyzer.likelihood_map();
    state.counters["cells"] = static_cast<double>(map.shape_r * map.shape_b);
}

BENCHMARK(BM_RebuildWeightMap)->ArgName("step_e4")->Arg(200)->Arg(100)->Arg(50)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench
