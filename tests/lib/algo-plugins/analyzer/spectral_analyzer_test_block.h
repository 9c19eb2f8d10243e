// Shared fixtures of the analyzer tests: a test block with the derived block's interface, its
// configuration, light sources and statistics frames.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "analyzer/spectral_analyzer.h"

namespace analyzer_test {

// One light source on the unit scale.
struct LightSource {
    float r;
    float b;
    float std_dev;
    float weight;
    std::string name;
};

// One statistics block: intensity (full scale 2047), r and b on the 1/512 scale, pixel count.
struct StatBlock {
    std::uint32_t intensity;
    std::uint32_t r;
    std::uint32_t b;
    std::uint32_t count;
};

// No rate limit (1e39 reads as +infinity), no noise compensation and a half-time of 0, so every
// analysed frame replaces the estimate.
inline nlohmann::json base_config() {
    return {{"wmap_delta", 0.0625},          {"noise_compensation_factor", 0.0},
            {"max_runs_per_second", 1e39},   {"wb_stat_to_file", 0},
            {"average_weight_map", {0.0}},   {"half_time_map", {0.0}},
            {"imagetool_debug", false}};
}

// Base configuration with the members of `changes` (an object, or null for none) replaced or added.
inline Lumenta::BlockConfiguration config_with(const nlohmann::json& changes) {
    nlohmann::json tree = base_config();
    if (!changes.is_null()) {
        tree.update(changes);
    }
    return Lumenta::BlockConfiguration(tree);
}

// The light sources as a set named "test".
inline algos::common::LightSourceSet set_of(const std::vector<LightSource>& sources) {
    return algos::common::light_source_set(sources, "test");
}

// The analyzer with the interface a derived block has: light sources copied in without a
// rebuild, and the estimate seeded.
class TestAnalyzer : public algos::common::SpectralAnalyzer {
public:
    using SpectralAnalyzer::SpectralAnalyzer;

    // Copies the light sources into the lists (as the derived block does) without rebuilding.
    void set_sources(const std::vector<LightSource>& sources) { copy_light_sources(set_of(sources)); }

    // Gives the loaded light sources the set name `name`, without a rebuild.
    void name_light_set(const std::string& name) {
        const LightSources loaded = light_sources();
        copy_light_sources({loaded.wb_r_light, loaded.wb_b_light, loaded.std_dev, loaded.weight, loaded.names, name});
    }

    using SpectralAnalyzer::seed_estimate;
};

// A configured analyzer with the given light sources (none: grey-world mode).
inline std::unique_ptr<TestAnalyzer> make_analyzer(const std::vector<LightSource>& sources,
                                                   const nlohmann::json& changes = nlohmann::json::object(),
                                                   const std::string& name = "analyzer") {
    const Lumenta::BlockConfiguration config = config_with(changes);
    auto analyzer = std::make_unique<TestAnalyzer>(name, config);
    analyzer->set_sources(sources);
    analyzer->reconfigure(config, Lumenta::BlockConfiguration());
    return analyzer;
}

// The single source of the 5 x 5 example map: bounds (64, 192, 128, 256) with a grid step of 0.0625.
inline LightSource example_source() { return {0.25f, 0.375f, 0.0625f, 1.0f, "D65"}; }

inline block_stat stats_of(std::uint32_t width, std::uint32_t height, const std::vector<StatBlock>& blocks) {
    block_stat stats;
    stats.width = width;
    stats.height = height;
    for (const StatBlock& block : blocks) {
        stats.blocks.data.insert(stats.blocks.data.end(), {block.intensity, block.r, block.b, block.count});
    }
    stats.blocks.size = static_cast<std::uint32_t>(stats.blocks.data.size());
    return stats;
}

// One frame delivered as the host does: a time stamp `time_us` and the statistics, then one run.
inline void feed(TestAnalyzer& analyzer, const block_stat& stats, std::int64_t time_us) {
    lumenta_test::push(analyzer, "frame_time_in", frame_timestamp{time_us, 0});
    lumenta_test::push(analyzer, "stat_in", stats);
    lumenta_test::run(analyzer);
}

inline std::uint32_t bits(float value) {
    std::uint32_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

// What a frame may change, compared bit for bit (NaN included).
struct AnalyzerState {
    std::uint32_t r_coord;
    std::uint32_t b_coord;
    std::uint32_t gw_r_coord;
    std::uint32_t gw_b_coord;
    bool first_run;
    std::size_t stat_width;
    std::size_t stat_height;
    std::int32_t debug_counter;

    bool operator==(const AnalyzerState& other) const {
        return r_coord == other.r_coord && b_coord == other.b_coord && gw_r_coord == other.gw_r_coord &&
               gw_b_coord == other.gw_b_coord && first_run == other.first_run &&
               stat_width == other.stat_width && stat_height == other.stat_height &&
               debug_counter == other.debug_counter;
    }
};

inline AnalyzerState state_of(const TestAnalyzer& analyzer) {
    const algos::common::SpectralAnalyzer::Estimate estimate = analyzer.estimate();
    const algos::common::SpectralAnalyzer::Progress progress = analyzer.progress();
    return {bits(estimate.r_coord), bits(estimate.b_coord), bits(estimate.gw_r_coord), bits(estimate.gw_b_coord),
            progress.first_run,     progress.stat_width,    progress.stat_height,       progress.debug_counter};
}

// Number of captured log lines that hold `text`.
inline int count_lines(const std::vector<Lumenta::LogLine>& lines, const std::string& text) {
    int count = 0;
    for (const Lumenta::LogLine& line : lines) {
        count += line.text.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

}  // namespace analyzer_test
