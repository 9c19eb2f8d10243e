// The analyzer as the benchmarks drive it: light sources, configuration and inputs.
#include "bench_analyzer.h"

#include <nlohmann/json.hpp>

namespace bench {

// Sets up the analyzer and feeds it for the timed loops of the benchmarks. A case read from the
// benchmark arguments picks the statistics grid and the light sources, and prepared_analyzer turns
// it into an analyzer that has already run one frame. FrameClock supplies ready-made time stamps
// to run_frames, which delivers inputs, runs the block and returns an allocation total. That total
// goes to report_allocations once the loop has ended.
Lumenta::BlockConfiguration analyzer_config(float wmap_delta) {
    return Lumenta::BlockConfiguration(nlohmann::json{{"wmap_delta", wmap_delta},
                                                      {"noise_compensation_factor", 0.05},
                                                      {"max_runs_per_second", 1e39},
                                                      {"wb_stat_to_file", 0},
                                                      {"average_weight_map", {0.0, 0.2, 0.5}},
                                                      {"half_time_map", {1.0, 0.3, 0.2}},
                                                      {"imagetool_debug", false}});
}

BenchAnalyzer::BenchAnalyzer(const std::vector<LightSource>& lights, float wmap_delta)
    : SpectralAnalyzer("bench_analyzer", analyzer_config(wmap_delta)) {
    reconfigure(analyzer_config(wmap_delta), Lumenta::BlockConfiguration());
    set_lights(lights);
}

void BenchAnalyzer::set_lights(const std::vector<LightSource>& lights) {
    set_light_sources(algos::common::light_source_set(lights, "bench"));
}

// Arguments are read by position, so each benchmark must register four in the order width, height,
// sources, weights. Args({64, 48, 8, 1}) gives a 64 x 48 grid, 8 sources and weights true.
AnalysisCase analysis_case(const benchmark::State& state) {
    return {static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
            static_cast<std::size_t>(state.range(2)), state.range(3) != 0};
}

std::shared_ptr<const block_stat> analysis_statistics(const AnalysisCase& c) {
    // One seed for every case, so cases that differ only in sources or weights ask for the same
    // statistics.
    constexpr std::uint32_t seed = 11;
    return std::make_shared<const block_stat>(synthetic_statistics(c.width, c.height, seed));
}

std::unique_ptr<BenchAnalyzer> prepared_analyzer(const AnalysisCase& c, const std::shared_ptr<const block_stat>& stats) {
    auto analyzer = std::make_unique<BenchAnalyzer>(light_sources(c.sources), analysis_wmap_delta);
    deliver(*analyzer, "sensor_raw_properties", std::make_shared<const sensor_raw_properties>(synthetic_sensor()));
    if (c.weights) {
        deliver(*analyzer, "block_stat_w_map",
                std::make_shared<const weight_map>(synthetic_weight_map(c.width, c.height)));
    }
    // Statistics and time stamp must both be delivered before the run; the stamp here is
    // value-initialised.
    deliver(*analyzer, "stat_in", stats);
    deliver(*analyzer, "frame_time_in", std::make_shared<const frame_timestamp>());
    analyzer->run();
    return analyzer;
}

// Stamps count microseconds: n = 1 gives 33333, and the last of 256 gives 255 * 33333 = 8499915.
// `size` must be at least 1, because next() reads an element and takes a remainder by the count.
FrameClock::FrameClock(std::size_t size) {
    for (std::size_t n = 0; n < size; ++n) {
        stamps_.push_back(std::make_shared<const frame_timestamp>(
            frame_timestamp{static_cast<std::int64_t>(n) * 33333, static_cast<std::int32_t>(n)}));
    }
}

const std::shared_ptr<const frame_timestamp>& FrameClock::next() {
    const std::shared_ptr<const frame_timestamp>& stamp = stamps_[next_];
    // After the last stamp the index returns to 0, so time jumps back to the first stamp. The
    // returned reference stays valid because the vector doesn't change after construction.
    next_ = (next_ + 1) % stamps_.size();
    return stamp;
}

// Call it after the timed loop, since the iteration count is the divisor: 300 allocations over 100
// iterations report 3.
void report_allocations(benchmark::State& state, std::uint64_t allocations) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

std::uint64_t run_frames(benchmark::State& state, Lumenta::Block& block, const std::shared_ptr<const block_stat>& stats,
                         FrameClock& clock) {
    // Ports and data types looked up once, so that the timed loop only delivers and runs.
    Lumenta::InPortProvider* stat_port = block.get_inport("stat_in");
    Lumenta::InPortProvider* time_port = block.get_inport("frame_time_in");
    const Lumenta::Datatype stat_type(Lumenta::DatatypeOf<block_stat>::value);
    const Lumenta::Datatype time_type(Lumenta::DatatypeOf<frame_timestamp>::value);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        time_port->deliver(time_type, clock.next());
        stat_port->deliver(stat_type, stats);
        // The count is taken around run() alone. Deliveries are part of the measured time, but
        // their allocations are left out, as are those made on other threads.
        const std::uint64_t before = allocation_count();
        block.run();
        allocations += allocation_count() - before;
        benchmark::ClobberMemory();
    }
    return allocations;
}

void report_blocks(benchmark::State& state, std::uint64_t blocks) {
    // A plain value and not a rate: a 64 x 48 grid reports 3072, by which the time per iteration
    // can be divided.
    state.counters["blocks"] = static_cast<double>(blocks);
}

}  // namespace bench
