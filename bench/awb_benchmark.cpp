// Benchmarks of the AWB block: get_gains, the balance conversions, and one whole run per mode.
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "analyzer/light_source_map_cache.h"
#include "awb/awb.h"
#include "bench_analyzer.h"
#include "bench_tuning.h"
#include "lumenta/pstore.h"
#include "awb/white_balance_scale.h"

namespace bench {

namespace {

constexpr float balance_range = 8.0f;
constexpr awb_gains reference_gains{1.94f, 1.0f, 1.75f};

void BM_GetGains(benchmark::State& state) {
    const BenchAnalyzer analyzer(light_sources(8), analysis_wmap_delta);
    float r = 140.9f;
    float b = 136.2f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(analyzer.get_gains(r, b));
    }
}
BENCHMARK(BM_GetGains);

void BM_BalanceToFactor(benchmark::State& state) {
    std::int32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(algos::common::balance_to_factor(value, balance_range));
        value = (value + 7) % 101;
    }
}
BENCHMARK(BM_BalanceToFactor);

void BM_FactorToBalance(benchmark::State& state) {
    float factor = 0.125f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(algos::common::factor_to_balance(factor, balance_range));
        factor = factor < 8.0f ? factor * 1.0625f : 0.125f;
    }
}
BENCHMARK(BM_FactorToBalance);

void BM_BalanceFromGains(benchmark::State& state) {
    awb_gains gains{2.1f, 1.0f, 1.4f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gains);
        benchmark::DoNotOptimize(algos::common::balance_from_gains(gains, reference_gains, balance_range));
    }
}
BENCHMARK(BM_BalanceFromGains);

void BM_GainsFromBalance(benchmark::State& state) {
    std::int32_t red = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(algos::common::gains_from_balance(red, 100 - red, reference_gains, balance_range));
        red = (red + 7) % 101;
    }
}
BENCHMARK(BM_GainsFromBalance);

// Construction of the block, as a fresh pipeline per still does it: with the light-source map
// of its configuration already cached on this thread (hit), or with the cache emptied before
// each construction, outside the timing (miss). The configuration builds two maps: the outdoor
// set's at construction and, when the mode leads there, the indoor set's.
void BM_AwbConstruction(benchmark::State& state, bool cache_hit) {
    Lumenta::PStore::set_process_store_directory((scratch_directory() / "pstore").string());
    const Lumenta::BlockConfiguration config(awb_configuration());
    algos::common::LightSourceMapCache& cache = algos::common::LightSourceMapCache::of_this_thread();
    cache.clear();
    for (auto _ : state) {
        if (!cache_hit) {
            state.PauseTiming();
            cache.clear();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(std::make_unique<algos::common::AWB>("awb", config));
    }
    state.SetLabel(cache_hit ? "map cached" : "map built");
}
BENCHMARK_CAPTURE(BM_AwbConstruction, cache_hit, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AwbConstruction, cache_miss, false)->Unit(benchmark::kMicrosecond);

// The block with its mode selected: a first run in the automatic mode gives hold something
// to freeze, a second applies the mode.
std::unique_ptr<algos::common::AWB> awb_in_mode(const std::string& mode,
                                                const std::shared_ptr<const block_stat>& stats, FrameClock& clock) {
    Lumenta::PStore::set_process_store_directory((scratch_directory() / "pstore").string());
    auto awb = std::make_unique<algos::common::AWB>("awb", Lumenta::BlockConfiguration(awb_configuration()));
    deliver(*awb, "sensor_raw_properties", std::make_shared<const sensor_raw_properties>(synthetic_sensor()));
    for (const char* name : {"auto_indoor", mode.c_str()}) {
        deliver(*awb, "ZENTA_WhiteBalance", std::make_shared<const std::string>(name));
        deliver(*awb, "stat_in", stats);
        deliver(*awb, "frame_time_in", clock.next());
        Lumenta::run_block_once(*awb);
    }
    return awb;
}

// One frame of the 32 x 24 grid: statistics and time stamp delivered, then the block's run.
void BM_AwbRun(benchmark::State& state, const std::string& mode) {
    const auto stats = analysis_statistics({32, 24, 0, false});
    FrameClock clock;
    const std::unique_ptr<algos::common::AWB> awb = awb_in_mode(mode, stats, clock);
    report_allocations(state, run_frames(state, *awb, stats, clock));
}
BENCHMARK_CAPTURE(BM_AwbRun, auto_indoor, std::string("auto_indoor"));
BENCHMARK_CAPTURE(BM_AwbRun, auto_outdoor, std::string("auto_outdoor"));
BENCHMARK_CAPTURE(BM_AwbRun, hold, std::string("hold"));
BENCHMARK_CAPTURE(BM_AwbRun, manual, std::string("manual"));
BENCHMARK_CAPTURE(BM_AwbRun, fixed_outdoor1, std::string("fixed_outdoor1"));

}  // namespace

}  // namespace bench
