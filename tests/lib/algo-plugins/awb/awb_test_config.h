// Shared fixtures of the AWB block tests: a full configuration, a probe into the block's state,
// statistics frames, a driven steady clock and direct access to the persistent store.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "block_harness.h"
#include "lumenta/pstore.h"
#include "lumenta_algo_tools/steady_clock.h"

namespace awb_test {

// Names of the light sources of both sets: the five fixed-mode illuminants.
inline const std::vector<std::string> five_illuminants{"D55", "D65", "3000K", "F11", "F12"};

// Unit-scale light sources of the outdoor set; D55 sits at (0.3, 0.3).
inline nlohmann::json outdoor_set() {
    return {{"std", {0.02, 0.02, 0.02, 0.02, 0.02}},
            {"weight", {1.0, 1.0, 1.0, 1.0, 1.0}},
            {"wb_r", {0.30, 0.28, 0.42, 0.38, 0.45}},
            {"wb_b", {0.30, 0.33, 0.20, 0.24, 0.18}},
            {"illuminants", five_illuminants}};
}

inline nlohmann::json indoor_set() {
    return {{"std", {0.03, 0.03, 0.03, 0.03, 0.03}},
            {"weight", {0.5, 0.5, 1.0, 1.0, 1.0}},
            {"wb_r", {0.31, 0.29, 0.41, 0.37, 0.44}},
            {"wb_b", {0.29, 0.32, 0.21, 0.25, 0.19}},
            {"illuminants", five_illuminants}};
}

// A complete host configuration of the block: no rate limit (1e39 reads as +infinity) and a
// half-time of 0, so every analysed frame replaces the estimate.
inline nlohmann::json full_config_json() {
    return {{"indoor", indoor_set()},
            {"outdoor", outdoor_set()},
            {"wmap_delta", 0.01},
            {"noise_compensation_factor", 0.0},
            {"max_runs_per_second", 1e39},
            {"wb_stat_to_file", 0},
            {"average_weight_map", {0.0, 1.0}},
            {"half_time_map", {0.0, 0.0}}};
}

inline Lumenta::BlockConfiguration config_of(nlohmann::json tree) { return Lumenta::BlockConfiguration(std::move(tree)); }

inline Lumenta::BlockConfiguration full_config() { return config_of(full_config_json()); }

// The block with the interface a derived block has to the analyzer: light sources copied in
// without a rebuild, the estimate seeded, and the analyzer's gains without the fixed-mode pull.
class AwbProbe : public algos::common::AWB {
public:
    using AWB::AWB;
    using Mode = AWB::WhiteBalanceMode;

    using SpectralAnalyzer::copy_light_sources;
    using SpectralAnalyzer::seed_estimate;

    // The analyzer's gains, bypassing the fixed-mode pull.
    awb_gains base_gains(float r, float b) const { return SpectralAnalyzer::get_gains(r, b); }
};

inline std::unique_ptr<AwbProbe> make_awb(const Lumenta::BlockConfiguration& config = full_config()) {
    return std::make_unique<AwbProbe>("awb", config);
}

// Gains that make the 1/512-scale chromaticity (r, b) neutral, written out plainly: green is
// what r and b leave of 512, each channel is clamped to at least 1, and the gains are scaled
// so that the smallest is 1.
inline std::array<double, 3> expected_gains(double r, double b) {
    const double g = std::max(512.0 - r - b, 1.0);
    const double rc = std::max(r, 1.0);
    const double bc = std::max(b, 1.0);
    const double largest = std::max({g, rc, bc});
    return {largest / rc, largest / g, largest / bc};
}

// Statistics of a width x height grid; `block` gives (intensity, r, b, count) of block k.
inline block_stat make_stats(std::uint32_t width, std::uint32_t height,
                             const std::function<std::array<std::uint32_t, 4>(std::size_t)>& block) {
    block_stat stats;
    stats.width = width;
    stats.height = height;
    for (std::size_t k = 0; k < std::size_t{width} * height; ++k) {
        const auto values = block(k);
        stats.blocks.data.insert(stats.blocks.data.end(), values.begin(), values.end());
    }
    stats.blocks.size = static_cast<std::uint32_t>(stats.blocks.data.size());
    return stats;
}

// Grid whose blocks all have the chromaticity (r, b) and the count `count`.
inline block_stat uniform_stats(std::uint32_t width, std::uint32_t height, std::uint32_t r, std::uint32_t b,
                                std::uint32_t count = 10) {
    return make_stats(width, height, [=](std::size_t) { return std::array<std::uint32_t, 4>{1000, r, b, count}; });
}

// Delivers one statistics frame with its time stamp.
inline void push_frame(Lumenta::Block& block, block_stat stats, std::int64_t time_us) {
    static std::int32_t sequence = 0;
    lumenta_test::push(block, "stat_in", std::move(stats));
    lumenta_test::push(block, "frame_time_in", frame_timestamp{time_us, ++sequence});
}

// Drives the steady clock of the algorithm tools while it lives; the real clock afterwards.
class ScopedSteadyClock {
public:
    ScopedSteadyClock() {
        AlgoHelpers::SteadyClock::set_source([this] { return now_; });
    }
    ~ScopedSteadyClock() { AlgoHelpers::SteadyClock::set_source({}); }
    ScopedSteadyClock(const ScopedSteadyClock&) = delete;
    ScopedSteadyClock& operator=(const ScopedSteadyClock&) = delete;

    void advance(std::chrono::nanoseconds step) { now_ += step; }

private:
    AlgoHelpers::SteadyClock::time_point now_{std::chrono::seconds(1000)};
};

// The "gains" list stored under `key`, or nothing when there is no entry.
inline std::optional<std::vector<double>> stored_gains(const std::string& key) {
    try {
        return Lumenta::PStore::process_store().load(key).getDoubleVector("gains");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

inline void store_entry(const std::string& key, nlohmann::json tree) {
    Lumenta::PStore::process_store().store(key, Lumenta::BlockConfiguration(std::move(tree)));
}

inline void store_gains(const std::string& key, const std::vector<double>& gains) {
    store_entry(key, {{"gains", gains}});
}

// The gains widened to double, as the block stores them.
inline std::vector<double> widened(const awb_gains& gains) {
    return {static_cast<double>(gains.r), static_cast<double>(gains.g), static_cast<double>(gains.b)};
}

inline std::vector<float> as_list(const awb_gains& gains) { return {gains.r, gains.g, gains.b}; }

// The gains last published on "awb_gains"; (-1, -1, -1), which no expectation matches, before any.
inline awb_gains published_gains(Lumenta::Block& block) {
    const awb_gains* gains = lumenta_test::output<awb_gains>(block, "awb_gains");
    return gains != nullptr ? *gains : awb_gains{-1.0f, -1.0f, -1.0f};
}

// Counts the writes to an out-port from now on.
inline std::shared_ptr<int> count_writes(Lumenta::Block& block, const std::string& port) {
    auto count = std::make_shared<int>(0);
    block.get_outport(port)->set_write_listener([count](Lumenta::OutPortInternal&) { ++*count; });
    return count;
}

}  // namespace awb_test
