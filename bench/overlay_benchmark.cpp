// Benchmarks of the debug overlay: compiling a 10-placeholder template, and its text per frame.
#include <cstdint>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_analyzer.h"
#include "bench_tuning.h"
#include "overlay/debug_overlay.h"
#include "overlay/overlay_template.h"

namespace bench {

namespace {

// What reconfigure does with the template; outside the frame path.
void BM_OverlayCompile(benchmark::State& state) {
    algos::common::OverlayItems items;
    for (auto _ : state) {
        items.clear();
        algos::common::compile_overlay_template(overlay_template, [] { return true; }, items);
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_OverlayCompile);

// One accepted frame: the compiled items evaluated against the store and the text published.
void BM_OverlayFrame(benchmark::State& state) {
    debug_data();
    DebugData::enabled = true;
    store_overlay_values();
    DebugOverlay overlay("overlay", Lumenta::BlockConfiguration(nlohmann::json{
                                        {"channel", 0}, {"max_runs_per_second", 1e39}, {"overlay_fmt", overlay_template}}));
    FrameClock clock;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        deliver(overlay, "frame_timestamp_in", clock.next());
        const std::uint64_t before = allocation_count();
        overlay.run();
        allocations += allocation_count() - before;
    }
    report_allocations(state, allocations);
}
BENCHMARK(BM_OverlayFrame);

}  // namespace

}  // namespace bench
