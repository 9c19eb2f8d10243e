// Benchmark of the obvious alternative to the map: each block's likelihood evaluated on the spot.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "analyzer/weighted_sums.h"
#include "bench_analyzer.h"

namespace bench {

namespace {

// A light source with the denominator of its Gaussian prepared once.
struct PreparedSource {
    float r;
    float b;
    float weight;
    float denominator;  // 2 std^2
};

std::vector<PreparedSource> prepared_sources(const std::vector<LightSource>& lights) {
    std::vector<PreparedSource> sources;
    for (const LightSource& light : lights) {
        sources.push_back({light.r, light.b, light.weight, light.std_dev * light.std_dev + light.std_dev * light.std_dev});
    }
    return sources;
}

// Per block, the largest weighted Gaussian likelihood of any source at its chromaticity,
// then the sums of the analysis.
algos::common::WeightedSums direct_sums(const std::uint32_t* blocks, std::uint32_t block_count,
                         const std::vector<PreparedSource>& sources) {
    constexpr float stat_to_unit = 1.0f / 512.0f;
    algos::common::WeightedSums sums;
    for (std::uint32_t k = 0; k < block_count; ++k) {
        const std::uint32_t* block = blocks + 4 * std::size_t{k};
        const auto r = static_cast<float>(block[1]);
        const auto b = static_cast<float>(block[2]);
        float likelihood = 0.0f;
        for (const PreparedSource& source : sources) {
            const float distance =
                BenchAnalyzer::chromaticity_distance(r * stat_to_unit, b * stat_to_unit, source.r, source.b);
            likelihood = std::max(likelihood, source.weight * std::exp(-distance / source.denominator));
        }
        const auto weight = static_cast<float>(block[3]);
        sums.add(static_cast<float>(block[0]), r, b, weight, weight * likelihood);
    }
    return sums;
}

void BM_DirectEvaluation(benchmark::State& state) {
    const AnalysisCase c = analysis_case(state);
    const auto stats = analysis_statistics(c);
    const std::vector<PreparedSource> sources = prepared_sources(light_sources(c.sources));
    const std::uint32_t block_count = c.width * c.height;
    for (auto _ : state) {
        benchmark::DoNotOptimize(direct_sums(stats->blocks.data.data(), block_count, sources));
    }
    report_blocks(state, block_count);
}

BENCHMARK(BM_DirectEvaluation)
    ->ArgNames({"width", "height", "sources", "weights"})
    ->Args({64, 48, 1, 0})
    ->Args({64, 48, 8, 0})
    ->Args({64, 48, 16, 0});

}  // namespace

}  // namespace bench
