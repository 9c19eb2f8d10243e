// The analyzer as the benchmarks drive it: light sources, configuration and inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "counting_allocator.h"
#include "analyzer/spectral_analyzer.h"
#include "synthetic_statistics.h"

namespace bench {

// Grid step of the light-source map in the analysis benchmarks.
constexpr float analysis_wmap_delta = 0.005f;

// The analyzer configuration of the benchmarks: no rate limit, noise compensation on.
Lumenta::BlockConfiguration analyzer_config(float wmap_delta);

// An analyzer holding `lights` (none: grey-world mode) with its map built.
class BenchAnalyzer : public algos::common::SpectralAnalyzer {
public:
    BenchAnalyzer(const std::vector<LightSource>& lights, float wmap_delta);

    // Replaces the light sources and rebuilds the map.
    void set_lights(const std::vector<LightSource>& lights);
};

// One analysis benchmark case, from the benchmark's arguments (width, height, sources, weights).
struct AnalysisCase {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t sources;  // 0: grey-world mode
    bool weights;
};
AnalysisCase analysis_case(const benchmark::State& state);

// The statistics frame of a case.
std::shared_ptr<const block_stat> analysis_statistics(const AnalysisCase& c);

// An analyzer with sensor properties and, when the case asks, a weight map, after one
// analysed frame of `stats` (which takes the grid of the weight map).
std::unique_ptr<BenchAnalyzer> prepared_analyzer(const AnalysisCase& c, const std::shared_ptr<const block_stat>& stats);

// Hands `value` to the in-port `port` of `block`, as the host does.
template <typename T>
void deliver(Lumenta::Block& block, const char* port, std::shared_ptr<const T> value) {
    block.get_inport(port)->deliver(Lumenta::Datatype(Lumenta::DatatypeOf<T>::value), std::move(value));
}

// Frame time stamps 1/30 s apart, prepared before the timed loop so that delivering one
// allocates nothing. The sequence wraps around after `size` frames.
class FrameClock {
public:
    explicit FrameClock(std::size_t size = 256);
    const std::shared_ptr<const frame_timestamp>& next();

private:
    std::vector<std::shared_ptr<const frame_timestamp>> stamps_;
    std::size_t next_ = 0;
};

// Runs `block` once per iteration of `state`, each time after delivering a new time stamp and
// `stats` as the host does; returns the heap allocations of the runs alone.
std::uint64_t run_frames(benchmark::State& state, Lumenta::Block& block, const std::shared_ptr<const block_stat>& stats,
                         FrameClock& clock);

// Sets the counter "allocs_per_frame" from the allocations counted over the frames.
void report_allocations(benchmark::State& state, std::uint64_t allocations);

// Sets the counter "blocks", the blocks of one frame, for the time per block.
void report_blocks(benchmark::State& state, std::uint64_t blocks);

}  // namespace bench
