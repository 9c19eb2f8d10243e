// Benchmarks of the analyzer's per-frame work: analyze_statistics alone and the whole run.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_analyzer.h"

namespace bench {

namespace {

void BM_AnalyzeStatistics(benchmark::State& state) {
    const AnalysisCase c = analysis_case(state);
    const auto stats = analysis_statistics(c);
    const std::unique_ptr<BenchAnalyzer> analyzer = prepared_analyzer(c, stats);
    const std::uint32_t block_count = c.width * c.height;
    const std::vector<std::uint8_t> weights = analyzer->crop_weight_map();
    const sensor_raw_properties sensor = synthetic_sensor();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        analyzer->analyze_statistics(stats->blocks.data.data(), block_count, weights, &sensor);
        allocations += allocation_count() - before;
        benchmark::ClobberMemory();
    }
    report_allocations(state, allocations);
    report_blocks(state, block_count);
}

// The frame as the host runs it: time stamp and statistics delivered, then run (timer,
// contract checks, weight-map crop and analysis).
void BM_AnalyzerRun(benchmark::State& state) {
    const AnalysisCase c = analysis_case(state);
    const auto stats = analysis_statistics(c);
    const std::unique_ptr<BenchAnalyzer> analyzer = prepared_analyzer(c, stats);
    FrameClock clock;
    report_allocations(state, run_frames(state, *analyzer, stats, clock));
    report_blocks(state, c.width * c.height);
}

// Every grid in grey-world mode and with 8 light sources, with and without a weight map;
// 1 and 16 sources on the 64 x 48 grid for the comparison with direct evaluation.
void analysis_cases(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"width", "height", "sources", "weights"});
    const std::int64_t grids[][2] = {{16, 12}, {32, 24}, {64, 48}, {128, 96}};
    for (const auto& grid : grids) {
        for (const std::int64_t sources : {0, 8}) {
            for (const std::int64_t weights : {0, 1}) {
                benchmark->Args({grid[0], grid[1], sources, weights});
            }
        }
    }
    for (const std::int64_t sources : {1, 16}) {
        benchmark->Args({64, 48, sources, 0});
    }
}

BENCHMARK(BM_AnalyzeStatistics)->Apply(analysis_cases);
BENCHMARK(BM_AnalyzerRun)->Apply(analysis_cases);

}  // namespace

}  // namespace bench
