// White-balance statistics analyzer: the light-source likelihood map and its grid.
#include "analyzer/spectral_analyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/light_source_map_cache.h"
#include "analyzer/rate_limited_message.h"

namespace algos::common {

namespace {

// At namespace scope, so all analyzers share this one limiter rather than each having its own.
RateLimitedMessage grey_world_message;

// Largest map that is built; a finer grid would mostly cost memory and rebuild time.
constexpr float max_map_cells = 16777216.0f;  // 2^24

// 1/3 subtracted in double precision, rounded back to single precision.
float v_axis(float r, float b) { return static_cast<float>(static_cast<double>(2.0f * (r + b)) - 1.0 / 3.0); }

// Accepts a list longer than `count`, since the map code reads only the first `count` entries, and
// throws std::invalid_argument for a shorter one.
void require_entries(const std::vector<float>& list, const char* list_name, std::size_t count) {
    if (list.size() < count) {
        throw std::invalid_argument(std::string("SpectralAnalyzer: light-source list ") + list_name + " holds " +
                                    std::to_string(list.size()) + " entries, fewer than the " +
                                    std::to_string(count) + " names");
    }
}

// Largest number of likelihoods a rebuild evaluates; it takes time in proportion.
constexpr double max_map_work = 16777216.0;  // 2^24

// Refuses a map that would not fit the cell limit (also one of NaN or no cells), or that would
// take more than the work limit to build.
void require_map_size(float cells_r, float cells_b, std::size_t sources) {
    // Two single-precision factors multiply exactly in double, so the limit is compared with the
    // true cell count.
    const double cells = static_cast<double>(cells_r) * static_cast<double>(cells_b);
    // A NaN side fails every comparison and an infinite one fails the upper limit, so both are
    // refused here, before the caller casts the sides to std::size_t.
    const bool fits = cells_r >= 1.0f && cells_b >= 1.0f && cells_r <= max_map_cells && cells_b <= max_map_cells &&
                      cells <= max_map_cells;
    if (!fits) {
        throw std::invalid_argument("SpectralAnalyzer: wmap_delta gives a light-source map of " +
                                    std::to_string(cells_r) + " x " + std::to_string(cells_b) +
                                    " cells; between 1 and 16777216 (2^24) cells are allowed");
    }
    // With 2048 x 2048 = 4194304 cells, 4 sources reach exactly 2^24 and pass; 5 sources are
    // refused.
    if (cells * static_cast<double>(sources) > max_map_work) {
        throw std::invalid_argument("SpectralAnalyzer: wmap_delta gives a light-source map of " +
                                    std::to_string(static_cast<std::size_t>(cells_r)) + " x " +
                                    std::to_string(static_cast<std::size_t>(cells_b)) + " cells for " +
                                    std::to_string(sources) +
                                    " light sources; at most 16777216 (2^24) cells times light sources are allowed");
    }
}

// The one cell of grey-world mode, shared by every analyzer in it; made when the library is loaded.
const std::shared_ptr<const std::vector<float>> grey_world_cells = std::make_shared<const std::vector<float>>(1, 1.0f);
// The cells of a map not yet built.
const std::vector<float> no_cells;

}  // namespace

// The squared distance, without a root, on the axes r - b and 2(r + b) - 1/3. For (0.5, 0.25) and
// (0.25, 0.25), du is 0.25 and dv 0.5, giving 0.0625 + 0.25 = 0.3125.
float SpectralAnalyzer::chromaticity_distance(float r1, float b1, float r2, float b2) {
    const float du = (r1 - b1) - (r2 - b2);
    const float dv = v_axis(r1, b1) - v_axis(r2, b2);
    return std::fmaf(du, du, dv * dv);
}

// Checks the source lists, then takes the map from the cache or builds it, and installs it last.
// The checks throw before any map member is assigned, so a refused configuration leaves the
// previous map in place.
void SpectralAnalyzer::rebuild_weight_map() {
    const std::size_t n = names.size();
    if (n == 0) {
        if (grey_world_message.due()) {
            Lumenta::ilog(2) << "No light sources specified, will run in \"grayworld\" mode." << std::endl;
        }
        // With one cell per axis, grid_transform() gets 0 steps over a span of 1000: multiplier 0
        // and offset 0.5. Every finite chromaticity thus falls on cell 0, whose likelihood is 1.
        // The span must not be 0, or the division would give NaN.
        map_bounds = {0.0f, 1000.0f, 0.0f, 1000.0f};
        shape_r = 1;
        shape_b = 1;
        wmap = grey_world_cells;
        if (imagetool_debug) {
            wmap_count.assign(1, 0.0f);
        }
        return;
    }
    const MapGeometry geometry = checked_geometry(wb_r_light, wb_b_light, std_dev, weight, n, wmap_delta);

    // The view borrows the storage of the member lists, which checked_geometry() has found to hold
    // at least n entries. The lists are copied for a key only when a new map is inserted.
    const MapInputsView inputs{wb_r_light.data(), wb_b_light.data(), std_dev.data(), weight.data(), n, wmap_delta};
    LightSourceMapCache& cache = LightSourceMapCache::of_this_thread();
    std::shared_ptr<const BuiltMap> map = cache.find(inputs);
    if (map == nullptr) {
        map = std::make_shared<const BuiltMap>(build_map(geometry));
        cache.insert(MapInputs::copy_of(inputs), map);
    }
    install_map(map);
}

// Each cell keeps the largest likelihood that any one source gives it, not the sum, so overlapping
// sources don't add up.
BuiltMap SpectralAnalyzer::build_map(const MapGeometry& geometry) const {
    const auto [r_lo, b_lo, cells_r, cells_b] = geometry;
    std::vector<float> cells(cells_r * cells_b, 0.0f);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Twice the squared spread, the divisor of a Gaussian exponent. A source of spread 0
        // leaves no mark: its likelihood is 0 away from its centre and NaN on it, and neither
        // passes the comparison below.
        const float denominator = std_dev[i] * std_dev[i] + std_dev[i] * std_dev[i];
        for (std::size_t y = 0; y < cells_b; ++y) {
            // Computed from the index rather than by repeated addition, so rounding errors don't
            // build up across the grid.
            const float b = std::fmaf(static_cast<float>(y), wmap_delta, b_lo);
            for (std::size_t x = 0; x < cells_r; ++x) {
                const float r = std::fmaf(static_cast<float>(x), wmap_delta, r_lo);
                const float likelihood =
                    weight[i] * std::exp(-chromaticity_distance(r, b, wb_r_light[i], wb_b_light[i]) / denominator);
                // Row by row with r running fastest, the same layout the kernel indexes as row *
                // shape_r + column.
                float& cell = cells[y * cells_r + x];
                if (likelihood > cell) {
                    cell = likelihood;
                }
            }
        }
    }
    // Positions of the first and last cell on the 1/512 scale of the block statistics, in the
    // order grid_transform() reads them. With r_lo 0.25, a step of 0.125 and 5 cells, r runs from
    // 128 to 512 * 0.75 = 384.
    const std::array<float, 4> bounds = {
        512.0f * r_lo, 512.0f * (r_lo + static_cast<float>(cells_r - 1) * wmap_delta), 512.0f * b_lo,
        512.0f * (b_lo + static_cast<float>(cells_b - 1) * wmap_delta)};
    return {std::move(cells), bounds, cells_r, cells_b};
}

// Cells, shape and bounds have to come from the same map: the kernel bounds its cell index by the
// shape alone.
void SpectralAnalyzer::install_map(const std::shared_ptr<const BuiltMap>& map) {
    wmap = std::shared_ptr<const std::vector<float>>(map, &map->cells);  // owned with the whole map
    if (imagetool_debug) {
        wmap_count.assign(wmap->size(), 0.0f);
    }
    shape_r = map->shape_r;
    shape_b = map->shape_b;
    map_bounds = map->bounds;
}

// Gives an empty list instead of dereferencing null before the first rebuild; weighted_sums()
// tests for that.
const std::vector<float>& SpectralAnalyzer::map_cells() const { return wmap != nullptr ? *wmap : no_cells; }

// Runs the checks of a rebuild on a candidate set without building or storing anything, and throws
// std::invalid_argument if it is refused.
void SpectralAnalyzer::require_map_fits(const LightSourceSet& set, float delta) {
    const std::size_t n = set.illuminants.size();
    if (n != 0) {  // grey world: one cell
        checked_geometry(set.wb_r, set.wb_b, set.std_dev, set.weight, n, delta);
    }
}

SpectralAnalyzer::MapGeometry SpectralAnalyzer::checked_geometry(const std::vector<float>& r,
                                                                 const std::vector<float>& b,
                                                                 const std::vector<float>& spread,
                                                                 const std::vector<float>& peak, std::size_t n,
                                                                 float delta) {
    // The lengths must be checked first, because map_geometry() reads n entries of each list
    // unchecked.
    require_entries(r, "wb_r_light", n);
    require_entries(b, "wb_b_light", n);
    require_entries(spread, "std", n);
    require_entries(peak, "weight", n);
    return map_geometry(r, b, spread, peak, n, delta);
}

// Needs n of at least 1, as it dereferences the smallest and largest entries. The grid reaches two
// margins beyond the outermost sources, the margin being the largest product of spread and peak.
SpectralAnalyzer::MapGeometry SpectralAnalyzer::map_geometry(const std::vector<float>& r, const std::vector<float>& b,
                                                             const std::vector<float>& spread,
                                                             const std::vector<float>& peak, std::size_t n,
                                                             float delta) {
    float margin = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        margin = std::max(margin, spread[i] * peak[i]);
    }
    const auto [r_min, r_max] = std::minmax_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
    const auto [b_min, b_max] = std::minmax_element(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    const float r_lo = *r_min - 2.0f * margin;
    const float r_top = *r_max + 2.0f * margin;
    const float b_lo = *b_min - 2.0f * margin;
    const float b_top = *b_max + 2.0f * margin;
    // The extra 1 counts both end points. A range of 0.75 at step 0.25 has 3 steps and 4 cells; at
    // step 0.2, 3.75 rounds up to 4 steps and 5 cells, the last lying past r_top.
    const float cells_r = std::ceil((r_top - r_lo) / delta) + 1.0f;
    const float cells_b = std::ceil((b_top - b_lo) / delta) + 1.0f;
    // Has to come before the casts below, which are undefined for NaN or out-of-range values.
    require_map_size(cells_r, cells_b, n);
    return {r_lo, b_lo, static_cast<std::size_t>(cells_r), static_cast<std::size_t>(cells_b)};
}

// Maps the lower bound to 0.5 and the upper to steps + 0.5, so that truncation in the kernel picks
// the nearest cell. For 5 cells from 128 to 384 the multiplier is 4 / 256 and the offset 0.5 - 2 =
// -1.5; r = 200 gives 3.125 - 1.5 = 1.625, hence cell 1.
SpectralAnalyzer::GridTransform SpectralAnalyzer::grid_transform() const {
    const float steps_r = static_cast<float>(shape_r) - 1.0f;
    const float steps_b = static_cast<float>(shape_b) - 1.0f;
    const float span_r = map_bounds[1] - map_bounds[0];
    const float span_b = map_bounds[3] - map_bounds[2];
    return GridTransform{steps_r / span_r,
                         0.5f - steps_r * map_bounds[0] / span_r,
                         steps_b / span_b,
                         0.5f - steps_b * map_bounds[2] / span_b,
                         static_cast<float>(shape_r),
                         static_cast<float>(shape_b)};
}

}  // namespace algos::common
