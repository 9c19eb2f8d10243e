// White-balance statistics analyzer: construction, configuration and the per-frame steps.
#include "analyzer/spectral_analyzer.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/port_factory.h"
#include "analyzer/rate_limited_message.h"

namespace algos::common {

namespace {

// Decides for each call of run whether the current statistics get analysed, and installs the
// settings and light sources the analysis works with. A frame passes the trigger checks, the rate
// limit and a size check of its buffers before the estimate is updated; debug publication and dump
// files follow, since they report the new estimate. New settings are read and checked as a whole
// before they replace the old ones. Changing the settings or the light-source set ends in a
// rebuild of the likelihood map, which depends on both.
RateLimitedMessage empty_statistics_message;
// Each reason has its own counter, so a run of one kind of bad frame does not hide the first
// occurrence of another.
RateLimitedMessage block_count_message;
RateLimitedMessage block_data_message;
RateLimitedMessage weight_map_size_message;
RateLimitedMessage weight_map_rows_message;

// The configuration keys, made when the library is loaded rather than at every read.
const std::string wmap_delta_key = "wmap_delta";
const std::string noise_compensation_factor_key = "noise_compensation_factor";
const std::string max_runs_per_second_key = "max_runs_per_second";
const std::string wb_stat_to_file_key = "wb_stat_to_file";
const std::string average_weight_map_key = "average_weight_map";
const std::string half_time_map_key = "half_time_map";
const std::string imagetool_debug_key = "imagetool_debug";

// Checks that the frame can be read without going past any buffer; logs what is wrong.
// All sizes in 64 bits, so that no product of the grid wraps around.
bool frame_fits_contract(const std::string& block, const block_stat& stats, const weight_map* weights) {
    // Widening the first factor makes the whole product 64 bits wide: a 65536 x 65536 grid gives
    // 2^32 here, where 32-bit arithmetic would give 0 and let a short buffer pass.
    const std::uint64_t block_count = std::uint64_t{stats.width} * stats.height;
    if (weights != nullptr) {
        const std::uint64_t bytes = weights->map.size();
        if (bytes < block_count) {
            if (weight_map_size_message.due()) {
                Lumenta::ilog(2) << block << ": Frame skipped: weight map holds " << bytes << " bytes for " << block_count
                                 << " blocks" << std::endl;
            }
            return false;
        }
        // A map of exactly one byte per block is used as it is; any other is cropped row by row.
        const std::uint64_t rows_end =
            block_count == 0 ? 0 : (std::uint64_t{stats.height} - 1) * weights->stride + stats.width;
        // The last row needs only its width, not a full stride. For 4 x 3 blocks at stride 6 the
        // rows end at 2 * 6 + 4 = 16, so a map of 15 bytes is refused, while one of exactly 12 is
        // taken as already packed.
        if (bytes != block_count && rows_end > bytes) {
            if (weight_map_rows_message.due()) {
                Lumenta::ilog(2) << block << ": Frame skipped: weight map rows at stride " << weights->stride << " need "
                                 << rows_end << " bytes, map holds " << bytes << std::endl;
            }
            return false;
        }
    }
    // Every block takes four values, so a 2 x 2 grid needs a size of 16. A size of 0 passes with
    // whatever grid, because run then analyses zero blocks.
    if (stats.blocks.size != 0 && stats.blocks.size != 4 * block_count) {
        if (block_count_message.due()) {
            Lumenta::ilog(2) << block << ": Frame skipped: block statistics size " << stats.blocks.size << " does not match "
                             << stats.width << " x " << stats.height << " blocks" << std::endl;
        }
        return false;
    }
    // The size field is separate from the container's real length, and the blocks are later read
    // through a bare pointer, so the container must hold at least what size claims.
    if (stats.blocks.data.size() < stats.blocks.size) {
        if (block_data_message.due()) {
            Lumenta::ilog(2) << block << ": Frame skipped: block statistics hold " << stats.blocks.data.size()
                             << " values, size claims " << stats.blocks.size << std::endl;
        }
        return false;
    }
    return true;
}

// Refuses an unsorted list (and one holding NaN): each entry must be at least its predecessor.
void require_non_decreasing(const std::vector<float>& values, const char* key) {
    for (std::size_t i = 1; i < values.size(); ++i) {
        // Equal neighbours pass: 0, 5, 5 is accepted, and a following 3 is refused as entry 3. The
        // negated comparison matters, since a comparison with NaN is false and a plain less-than
        // test would let it through.
        if (!(values[i] >= values[i - 1])) {
            throw std::invalid_argument(std::string("SpectralAnalyzer: ") + key +
                                        " must be in non-decreasing order (entry " + std::to_string(i) + ")");
        }
    }
}

// The half-time curve is evaluated at every analysed frame; knots and values must pair up.
void require_half_time_curve(const std::vector<float>& knots, const std::vector<float>& half_times) {
    if (knots.size() != half_times.size()) {
        throw std::invalid_argument("SpectralAnalyzer: average_weight_map holds " + std::to_string(knots.size()) +
                                    " entries and half_time_map " + std::to_string(half_times.size()) +
                                    "; they must be of the same length");
    }
    // Two empty lists have equal lengths and so get past the check above.
    if (knots.empty()) {
        throw std::invalid_argument("SpectralAnalyzer: average_weight_map and half_time_map are empty; "
                                    "the half-time curve needs at least one knot");
    }
}

}  // namespace

// The port pointers returned by add_inport are kept for run and are not deleted by this class. The
// infinite rate is only a starting value; apply_settings replaces the timer with one at the
// configured rate.
SpectralAnalyzer::SpectralAnalyzer(std::string name, const Lumenta::BlockConfiguration& config)
    : Lumenta::Block(std::move(name), config),
      stat_in(add_inport(make_inport<block_stat>("stat_in", false))),
      wmap_in(add_inport(make_inport<weight_map>("block_stat_w_map"))),
      sensor_raw_properties_in(add_inport(make_inport<sensor_raw_properties>("sensor_raw_properties"))),
      frame_time_in(add_inport(make_inport<frame_timestamp>("frame_time_in"))),
      timer(std::numeric_limits<float>::infinity()) {}

SpectralAnalyzer::~SpectralAnalyzer() = default;

// Everything that can be refused is checked before the first member changes, so an exception from
// the first two steps leaves the running configuration and its map as they were.
void SpectralAnalyzer::reconfigure(const Lumenta::BlockConfiguration& new_config,
                                   const Lumenta::BlockConfiguration& /*previous_config*/) {
    Settings settings = read_settings(new_config);
    // The braces fill a LightSourceSet by position, so their order must follow the fields of that
    // struct. The current light sources are tested against the new grid step, as a finer step
    // needs more cells.
    require_map_fits({wb_r_light, wb_b_light, std_dev, weight, names, wb_mode}, settings.wmap_delta);
    apply_settings(std::move(settings));
}

// Static, so it cannot touch the running block: the values exist only in the returned object until
// apply_settings stores them.
SpectralAnalyzer::Settings SpectralAnalyzer::read_settings(const Lumenta::BlockConfiguration& config) {
    Settings settings;
    settings.wmap_delta = config.getFloat(wmap_delta_key);
    if (!(std::isfinite(settings.wmap_delta) && settings.wmap_delta > 0.0f)) {
        throw std::invalid_argument("SpectralAnalyzer: wmap_delta must be positive and finite, got " +
                                    std::to_string(settings.wmap_delta));
    }
    settings.noise_compensation_factor = config.getFloat(noise_compensation_factor_key);
    if (!std::isfinite(settings.noise_compensation_factor)) {
        // A non-finite factor makes every noise-compensated estimate non-finite.
        throw std::invalid_argument("SpectralAnalyzer: noise_compensation_factor must be finite, got " +
                                    std::to_string(settings.noise_compensation_factor));
    }
    settings.max_runs_per_second = config.getFloat(max_runs_per_second_key);
    // An integer key used as a switch: every value other than 0 turns the dump files on.
    settings.wb_stat_to_file = config.getInt(wb_stat_to_file_key) != 0;
    settings.average_weight_map = config.getFloatVector(average_weight_map_key);
    require_non_decreasing(settings.average_weight_map, "average_weight_map");
    settings.half_time_map = config.getFloatVector(half_time_map_key);
    require_half_time_curve(settings.average_weight_map, settings.half_time_map);
    settings.imagetool_debug = config.getBool(imagetool_debug_key);
    return settings;
}

void SpectralAnalyzer::apply_settings(Settings settings) {
    wmap_delta = settings.wmap_delta;
    noise_compensation_factor = settings.noise_compensation_factor;
    // The timer is replaced, not adjusted, so nothing the old one recorded carries over a
    // reconfiguration.
    timer = AlgoHelpers::TimestampTimer(settings.max_runs_per_second);
    wb_stat_to_file = settings.wb_stat_to_file;
    average_weight_map = std::move(settings.average_weight_map);
    half_time_map = std::move(settings.half_time_map);
    imagetool_debug = settings.imagetool_debug;
    // Must come last: the rebuild uses the new grid step, and imagetool_debug decides whether
    // wmap_count is sized along with the map.
    rebuild_weight_map();
}

// The lists are copied first because the rebuild takes no arguments and works from the members.
void SpectralAnalyzer::set_light_sources(const LightSourceSet& set) {
    copy_light_sources(set);
    rebuild_weight_map();
}

// Overwrites only the smoothed estimate, on the 1/512 scale; the grey-world values and first_run
// stay as they are.
void SpectralAnalyzer::seed_estimate(float r, float b) {
    r_coord = r;
    b_coord = b;
}

void SpectralAnalyzer::copy_light_sources(const LightSourceSet& set) {
    wb_r_light = set.wb_r;
    wb_b_light = set.wb_b;
    std_dev = set.std_dev;
    weight = set.weight;
    names = set.illuminants;
    wb_mode = set.name;
}

// Returns true on every path, so a skipped frame is not reported as a failure to the caller.
bool SpectralAnalyzer::run() {
    const frame_timestamp* time = frame_time_in->get_data();
    if (!frame_time_in->is_triggered() || time == nullptr) {
        return true;
    }
    const block_stat* stats = stat_in->get_data();
    if (!stat_in->is_triggered() || stats == nullptr) {
        return true;
    }
    // Ticked only once a frame time and statistics are both there, so calls with nothing to
    // analyse do not reach the rate limit.
    if (!timer.tick(time->field1, time->field2)) {
        return true;
    }
    // Placed between the rate limit and the size check: a rate-limited frame leaves the port
    // untouched, a refused one does not. The code below still reads through stats and so relies on
    // the data outliving the reset.
    stat_in->reset(true);

    const weight_map* weights = wmap_in->get_data();
    if (!frame_fits_contract(get_name(), *stats, weights)) {
        return true;
    }
    // Has to precede crop_weight_map, which cuts the map to this remembered grid. Without a weight
    // map the previous grid is kept.
    if (weights != nullptr) {
        stat_width = stats->width;
        stat_height = stats->height;
    }
    // Empty statistics hold no blocks, whatever the grid says.
    std::uint32_t block_count = stats->width * stats->height;
    if (stats->blocks.size == 0) {
        if (empty_statistics_message.due()) {
            Lumenta::ilog(2) << "Block statistics empty, size: " << stats->blocks.size << std::endl;
        }
        block_count = 0;
    }

    const std::vector<std::uint8_t>& weight_bytes = crop_weight_map();
    analyze_statistics(stats->blocks.data.data(), block_count, weight_bytes, sensor_raw_properties_in->get_data());
    if (imagetool_debug) {
        publish_debug_data(stats->blocks.data.data(), block_count, weight_bytes, stats->width, stats->height);
    }
    if (wb_stat_to_file) {
        write_dump_files(*stats);
    }
    // Reached only after an analysis, so rate-limited and refused frames leave the flag set.
    first_run = false;
    return true;
}

}  // namespace algos::common
