// Benchmarks of the white-balance statistics analyzer: per-frame analysis and map rebuild.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "spectral_analyzer.h"

namespace {

// Heap allocations of the whole program, to show what one frame allocates.
std::atomic<std::uint64_t> allocations{0};

constexpr std::uint32_t grid_width = 32;
constexpr std::uint32_t grid_height = 24;

Lumenta::BlockConfiguration bench_config() {
    return Lumenta::BlockConfiguration(nlohmann::json{{"wmap_delta", 0.005},
                                                      {"noise_compensation_factor", 0.5},
                                                      {"max_runs_per_second", 1e39},
                                                      {"wb_stat_to_file", 0},
                                                      {"average_weight_map", {0.05, 0.2, 0.6}},
                                                      {"half_time_map", {2.0, 0.8, 0.3}},
                                                      {"imagetool_debug", false}});
}

// An analyzer with eight light sources from warm to cool along the daylight curve.
class BenchAnalyzer : public algos::common::SpectralAnalyzer {
public:
    BenchAnalyzer() : SpectralAnalyzer("bench_analyzer", bench_config()) {
        wb_r_light = {0.46f, 0.43f, 0.40f, 0.37f, 0.34f, 0.31f, 0.29f, 0.27f};
        wb_b_light = {0.17f, 0.19f, 0.22f, 0.25f, 0.28f, 0.31f, 0.34f, 0.37f};
        std_dev = {0.03f, 0.03f, 0.025f, 0.025f, 0.02f, 0.02f, 0.02f, 0.025f};
        weight = {0.6f, 0.8f, 1.0f, 0.9f, 1.0f, 1.0f, 0.9f, 0.7f};
        names = {"2300K", "2800K", "3200K", "4000K", "5000K", "6500K", "7500K", "9000K"};
        wb_mode = "bench";
        reconfigure(bench_config(), Lumenta::BlockConfiguration());
    }

    using SpectralAnalyzer::analyze_statistics;
    using SpectralAnalyzer::rebuild_weight_map;
    using SpectralAnalyzer::shape_b;
    using SpectralAnalyzer::shape_r;
};

// Blocks scattered around a warm illuminant, with a fixed pseudo-random sequence.
std::shared_ptr<const block_stat> scene() {
    auto stats = std::make_shared<block_stat>();
    stats->width = grid_width;
    stats->height = grid_height;
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t limit) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % limit;
    };
    for (std::uint32_t k = 0; k < grid_width * grid_height; ++k) {
        stats->blocks.data.insert(stats->blocks.data.end(),
                                  {200 + next(1600), 170 + next(60), 100 + next(60), 900 + next(200)});
    }
    stats->blocks.size = static_cast<std::uint32_t>(stats->blocks.data.size());
    return stats;
}

std::shared_ptr<const weight_map> weights() {
    auto map = std::make_shared<weight_map>();
    map->stride = grid_width;
    map->map.assign(grid_width * grid_height, 16);
    return map;
}

std::shared_ptr<const sensor_raw_properties> sensor() {
    auto properties = std::make_shared<sensor_raw_properties>();
    properties->noise_slope = {0.8f};
    properties->noise_floor = {3.0f};
    properties->white_level = {4095};
    properties->black_level = {256.0f};
    return properties;
}

template <typename T>
void deliver(Lumenta::Block& block, const char* port, const std::shared_ptr<const T>& value) {
    block.get_inport(port)->deliver(Lumenta::Datatype(Lumenta::DatatypeOf<T>::value), value);
}

void report_allocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

// analyze_statistics alone; with a weight map its copy is the one allocation per frame.
void BM_AnalyzeStatistics(benchmark::State& state) {
    BenchAnalyzer analyzer;
    const bool with_weights = state.range(0) != 0;
    if (with_weights) {
        deliver(analyzer, "block_stat_w_map", weights());
        deliver(analyzer, "stat_in", scene());
        deliver(analyzer, "frame_time_in", std::make_shared<const frame_timestamp>());
        analyzer.run();  // takes the grid of the weight map
    }
    deliver(analyzer, "sensor_raw_properties", sensor());
    const std::shared_ptr<const block_stat> stats = scene();
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        analyzer.analyze_statistics(stats->blocks.data.data(), grid_width * grid_height);
        benchmark::ClobberMemory();
    }
    report_allocations(state, before);
    state.SetItemsProcessed(state.iterations() * grid_width * grid_height);
}
BENCHMARK(BM_AnalyzeStatistics)->Arg(0)->Arg(1)->ArgName("weights");

// The whole run of one frame as the host calls it: ports, timer, checks and analysis.
void BM_RunFrame(benchmark::State& state) {
    BenchAnalyzer analyzer;
    deliver(analyzer, "block_stat_w_map", weights());
    deliver(analyzer, "sensor_raw_properties", sensor());
    const std::shared_ptr<const block_stat> stats = scene();
    const auto time = std::make_shared<const frame_timestamp>();
    // The host's side of the delivery, prepared once.
    Lumenta::InPortProvider* stat_port = analyzer.get_inport("stat_in");
    Lumenta::InPortProvider* time_port = analyzer.get_inport("frame_time_in");
    const Lumenta::Datatype stat_type(Lumenta::DatatypeOf<block_stat>::value);
    const Lumenta::Datatype time_type(Lumenta::DatatypeOf<frame_timestamp>::value);
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        time_port->deliver(time_type, time);
        stat_port->deliver(stat_type, stats);
        analyzer.run();
        benchmark::ClobberMemory();
    }
    report_allocations(state, before);
}
BENCHMARK(BM_RunFrame);

void BM_RebuildWeightMap(benchmark::State& state) {
    BenchAnalyzer analyzer;
    for (auto _ : state) {
        analyzer.rebuild_weight_map();
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = static_cast<double>(analyzer.shape_r * analyzer.shape_b);
}
BENCHMARK(BM_RebuildWeightMap)->Unit(benchmark::kMicrosecond);

}  // namespace

// Counting replacement of the global allocation functions (the aligned and array forms use these).
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The replaced new above allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop
