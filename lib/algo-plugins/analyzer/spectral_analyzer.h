// White-balance statistics analyzer: light-source likelihood map and illuminant estimate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumenta/block.h"
#include "lumenta/port.h"
#include "lumenta/well_known_types.h"
#include "lumenta_algo_tools/algo_helpers"
#include "analyzer/light_source_map_cache.h"
#include "analyzer/light_source_set.h"
#include "analyzer/map_cell.h"
#include "analyzer/weighted_sums.h"

namespace algos::common {

// Estimates the chromaticity of the scene illuminant from per-block colour statistics and
// turns a chromaticity into white-balance gains. Chromaticities on the unit scale have
// neutral grey at r = b = 1/3; on the 1/512 scale (statistics, estimate) at 512/3.
// Not a block type of its own: the AWB block derives from it and gives it its light sources.
class SpectralAnalyzer : public Lumenta::Block {
public:
    // Maps a 1/512-scale chromaticity to a cell of `wmap`.
    using GridTransform = algos::common::GridTransform;

    // The running estimate and the grey-world chromaticity of the last analysed frame, 1/512 scale.
    struct Estimate {
        float r_coord;
        float b_coord;
        float gw_r_coord;
        float gw_b_coord;
    };

    // Where the analysis stands: whether a frame was analysed, the pacing of the full debug
    // publication, and the grid of the last statistics that came with a weight map.
    struct Progress {
        bool first_run;
        std::int32_t debug_counter;
        std::size_t stat_width;
        std::size_t stat_height;
    };

    // The light-source lists as loaded, and the name of their set.
    struct LightSources {
        const std::vector<float>& wb_r_light;
        const std::vector<float>& wb_b_light;
        const std::vector<float>& std_dev;
        const std::vector<float>& weight;
        const std::vector<std::string>& names;
        const std::string& wb_mode;
    };

    // The likelihood map, its debug count map and its grid.
    struct LikelihoodMap {
        const std::vector<float>& wmap;
        const std::vector<float>& wmap_count;
        const std::array<float, 4>& map_bounds;
        std::size_t shape_r;
        std::size_t shape_b;
    };

    // The values of the configuration keys in use.
    struct Configuration {
        float wmap_delta;
        float noise_compensation_factor;
        const std::vector<float>& average_weight_map;
        const std::vector<float>& half_time_map;
        bool wb_stat_to_file;
        bool imagetool_debug;
    };

    // The per-block lists of the last full debug publication.
    struct DebugLists {
        const std::vector<float>& bs_count;
        const std::vector<std::uint32_t>& bs_wb_r;
        const std::vector<std::uint32_t>& bs_wb_b;
    };

    SpectralAnalyzer(std::string name, const Lumenta::BlockConfiguration& config);
    ~SpectralAnalyzer() override;

    bool run() override;
    void reconfigure(const Lumenta::BlockConfiguration& new_config,
                     const Lumenta::BlockConfiguration& previous_config) override;
    // Gains that make the 1/512-scale chromaticity (r, b) neutral; the smallest gain is 1.0.
    virtual awb_gains get_gains(float r, float b) const;

    // Copies the set into the light-source lists and wb_mode and rebuilds the map. Throws
    // std::invalid_argument, naming the list, when a list is shorter than the names, or when
    // the map would exceed its bounds; the previous map then stays.
    void set_light_sources(const LightSourceSet& set);

    // One frame's analysis: the weighted sums of the blocks, then the update of the estimate.
    // `weights` holds one byte per block or none; `sensor` may be null (no noise compensation).
    void analyze_statistics(const std::uint32_t* blocks, std::uint32_t block_count,
                            const std::vector<std::uint8_t>& weights, const sensor_raw_properties* sensor);
    // The current weight map cut to the grid of the last statistics that came with one, one
    // byte per block; empty without a weight map. Refers to the map itself or to a buffer of
    // the block, valid until the next call.
    const std::vector<std::uint8_t>& crop_weight_map();

    Estimate estimate() const { return {r_coord, b_coord, gw_r_coord, gw_b_coord}; }
    Progress progress() const { return {first_run, debug_counter, stat_width, stat_height}; }
    LightSources light_sources() const { return {wb_r_light, wb_b_light, std_dev, weight, names, wb_mode}; }
    LikelihoodMap likelihood_map() const { return {map_cells(), wmap_count, map_bounds, shape_r, shape_b}; }
    Configuration configuration() const {
        return {wmap_delta,    noise_compensation_factor, average_weight_map,
                half_time_map, wb_stat_to_file,           imagetool_debug};
    }
    DebugLists debug_lists() const { return {bs_count, bs_wb_r, bs_wb_b}; }
    GridTransform grid_transform() const;

    // Squared distance of two unit-scale chromaticities in the plane u = r - b, v = 2(r + b) - 1/3.
    static float chromaticity_distance(float r1, float b1, float r2, float b2);

protected:
    // The analyzer's configuration keys, read and checked but not yet applied.
    struct Settings {
        float wmap_delta;                       // grid step, positive and finite
        float noise_compensation_factor;        // finite
        float max_runs_per_second;
        bool wb_stat_to_file;
        std::vector<float> average_weight_map;  // non-decreasing, as long as half_time_map, not empty
        std::vector<float> half_time_map;
        bool imagetool_debug;
    };

    // Reads the keys in their order and refuses, with std::invalid_argument naming the key,
    // every value that could only fail at each analysed frame. A missing key or a wrong type
    // fails as the getter reports it.
    static Settings read_settings(const Lumenta::BlockConfiguration& config);
    // Stores the settings and rebuilds the map.
    void apply_settings(Settings settings);
    // Throws std::invalid_argument when the map of `set` at the grid step `delta` would exceed
    // the bounds of the map.
    static void require_map_fits(const LightSourceSet& set, float delta);
    // Copies the set into the light-source lists and wb_mode; the map follows at the next rebuild.
    void copy_light_sources(const LightSourceSet& set);
    // Replaces the estimate (the derived block seeds it with its reference light source).
    void seed_estimate(float r, float b);
    // The statistics in-port, for a derived block's own use of the current statistics.
    const Lumenta::InPort<block_stat>& statistics_in() const { return *stat_in; }

private:
    // Grid of a light-source map: the first cell centre and the cells along r and b.
    struct MapGeometry {
        float r_lo;
        float b_lo;
        std::size_t shape_r;
        std::size_t shape_b;
    };

    void rebuild_weight_map();
    // map_geometry after checking that each list holds an entry per name (std::invalid_argument
    // naming the list otherwise).
    static MapGeometry checked_geometry(const std::vector<float>& r, const std::vector<float>& b,
                                        const std::vector<float>& spread, const std::vector<float>& peak,
                                        std::size_t n, float delta);
    // Grid of the map of the first `n` light sources of the lists (each at least `n` long) at the
    // grid step `delta`. Throws std::invalid_argument when the map would hold more than 2^24
    // cells or take more than 2^24 likelihoods (light sources x cells) to build.
    static MapGeometry map_geometry(const std::vector<float>& r, const std::vector<float>& b,
                                    const std::vector<float>& spread, const std::vector<float>& peak, std::size_t n,
                                    float delta);
    // One exponential per light source and cell: each cell holds the largest likelihood of any source.
    BuiltMap build_map(const MapGeometry& geometry) const;
    // Makes `map` the block's map, shared, not copied (and, when debugging, sizes wmap_count to it).
    void install_map(const std::shared_ptr<const BuiltMap>& map);
    // The cells of the map; none before the first rebuild.
    const std::vector<float>& map_cells() const;

    // The seven sums over the blocks, by the kernel chosen at load time.
    WeightedSums weighted_sums(const std::uint32_t* blocks, std::uint32_t block_count,
                               const std::vector<std::uint8_t>& weights) const;
    // Noise compensation, match quality, half-time and the blend into r_coord, b_coord.
    void update_estimate(const WeightedSums& sums, std::uint32_t block_count, const sensor_raw_properties* sensor);
    static float estimate_noise(float normalised_intensity, const sensor_raw_properties* sensor);

    void publish_debug_data(const std::uint32_t* blocks, std::uint32_t block_count,
                            const std::vector<std::uint8_t>& weights, std::uint32_t width, std::uint32_t height);
    // Stat file, and the names file when the light-source set changed.
    void write_dump_files(const block_stat& stats);
    void write_stat_file(const std::string& path, const block_stat& stats) const;
    void write_names_file(const std::string& path) const;

    Lumenta::InPort<block_stat>* stat_in;                            // drives the analysis
    Lumenta::InPort<weight_map>* wmap_in;                            // optional per-block weight bytes
    Lumenta::InPort<sensor_raw_properties>* sensor_raw_properties_in;  // optional levels and noise
    Lumenta::InPort<frame_timestamp>* frame_time_in;                 // rate limiting and blending

    float r_coord = 171.0f;  // smoothed r chromaticity of the estimate, 1/512 scale
    float b_coord = 171.0f;  // smoothed b chromaticity of the estimate, 1/512 scale
    bool first_run = true;   // no frame analysed yet
    bool debug_lists_pending = true;  // per-block debug lists not yet sized

    // Light-source model, given by the derived block; all lists as long as `names`.
    std::vector<float> wb_r_light;  // r chromaticity of each source, unit scale
    std::vector<float> wb_b_light;  // b chromaticity of each source, unit scale
    std::vector<float> std_dev;     // spread of each source, unit scale
    std::vector<float> weight;      // peak likelihood of each source
    std::vector<std::string> names; // source names; empty selects grey-world mode
    std::string wb_mode;            // name of the active light-source set

    // Likelihood map, shape_r x shape_b cells, rows along b; null before the first rebuild.
    // Immutable and shared with the map cache and other analyzers of the same light sources.
    std::shared_ptr<const std::vector<float>> wmap;
    std::vector<float> wmap_count;  // debug: summed block weights per cell
    std::vector<float> bs_count;    // debug: per-block weight x likelihood
    std::vector<std::uint32_t> bs_wb_r;  // debug: per-block r chromaticity
    std::vector<std::uint32_t> bs_wb_b;  // debug: per-block b chromaticity
    std::array<float, 4> map_bounds{};   // r_lo, r_hi, b_lo, b_hi of the cell centres, 1/512 scale
    std::size_t shape_r = 0;             // cells along r (per row)
    std::size_t shape_b = 0;             // cells along b (rows)

    float wmap_delta = 128.0f;                 // grid step, unit scale
    float noise_compensation_factor = 0.0f;    // scale of the noise compensation
    std::vector<float> average_weight_map;     // x-points of the half-time curve, non-decreasing
    std::vector<float> half_time_map;          // half-time at each x-point
    AlgoHelpers::TimestampTimer timer;         // rate limit and blending weight
    bool wb_stat_to_file = false;              // write the dump files
    std::string last_names_mode = "unknown";   // wb_mode at the last names file
    float gw_r_coord = 0.0f;                   // grey-world r of the last analysed frame
    float gw_b_coord = 0.0f;                   // grey-world b of the last analysed frame
    std::int32_t debug_counter = 0;            // paces the full debug publication, 0 to 29
    std::size_t stat_width = 0;                // grid of the last statistics that came with a weight map
    std::size_t stat_height = 0;
    bool imagetool_debug = false;              // publish debug data and keep wmap_count

    bool dump_name_warned = false;  // the block name is unfit for dump files and that was logged
    std::vector<std::uint8_t> cropped_weights;  // the last cropped weight map, kept so frames need no allocation
};

}  // namespace algos::common
