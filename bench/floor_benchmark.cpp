// Benchmark of the floor of the analysis: its seven sums over the blocks without the map lookup.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "analyzer/weighted_sums.h"
#include "bench_analyzer.h"

namespace bench {

namespace {

// Each sum is a dependent chain in block order, so no implementation that keeps the order
// can be faster than this loop; the analysis adds the cell lookup and the off-map test.
algos::common::WeightedSums floor_sums(const std::uint32_t* blocks, std::uint32_t block_count,
                        const std::vector<std::uint8_t>& weights) {
    algos::common::WeightedSums sums;
    for (std::uint32_t k = 0; k < block_count; ++k) {
        const std::uint32_t* block = blocks + 4 * std::size_t{k};
        const std::uint32_t w = weights.empty() ? block[3] : block[3] * std::uint32_t{weights[k]};
        const auto weight = static_cast<float>(w);
        sums.add(static_cast<float>(block[0]), static_cast<float>(block[1]), static_cast<float>(block[2]),
                  weight, weight);
    }
    return sums;
}

void BM_AnalysisFloor(benchmark::State& state) {
    const AnalysisCase c = analysis_case(state);
    const auto stats = analysis_statistics(c);
    // The weight bytes the analysis would use, cropped once.
    const std::unique_ptr<BenchAnalyzer> analyzer = prepared_analyzer(c, stats);
    const std::vector<std::uint8_t> weights = analyzer->crop_weight_map();
    const std::uint32_t block_count = c.width * c.height;
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor_sums(stats->blocks.data.data(), block_count, weights));
    }
    report_blocks(state, block_count);
}

void floor_cases(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"width", "height", "sources", "weights"});
    const std::int64_t grids[][2] = {{16, 12}, {32, 24}, {64, 48}, {128, 96}};
    for (const auto& grid : grids) {
        for (const std::int64_t weights : {0, 1}) {
            benchmark->Args({grid[0], grid[1], 8, weights});
        }
    }
}

BENCHMARK(BM_AnalysisFloor)->Apply(floor_cases);

}  // namespace

}  // namespace bench
