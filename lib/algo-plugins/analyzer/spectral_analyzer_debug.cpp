// White-balance statistics analyzer: publication of the estimate and the map to the debug-data store.
#include "analyzer/spectral_analyzer.h"

#include <algorithm>
#include <string>

namespace algos::common {

namespace {

// Publishes the estimate to the debug-data store on each call, and on one call in 30 also the map,
// the light sources and per-block lists. For the full publication it looks up every block's map
// cell again and sums the block weights per cell. The store's keys all start with the block name.
// The counter behind the pacing and the list buffers live in the analyzer and persist between
// calls.
constexpr std::int32_t full_publication_period = 30;  // analysed frames

std::vector<int> to_int_list(const std::vector<std::uint32_t>& values) {
    return std::vector<int>(values.begin(), values.end());
}

// Commas go only between names: "A" and "B" give "A,B", and an empty list gives an empty string.
std::string join_names(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) {
            joined += ',';
        }
        joined += names[i];
    }
    return joined;
}

}  // namespace

void SpectralAnalyzer::publish_debug_data(const std::uint32_t* blocks, std::uint32_t block_count,
                                          const std::vector<std::uint8_t>& weights, std::uint32_t width,
                                          std::uint32_t height) {
    DebugData& store = debug_data();
    const std::string& name = get_name();
    // The counter starts at 0, so the first call publishes in full and the next 29 only the
    // coordinates at the end.
    if (debug_counter == 0) {
        const GridTransform grid = grid_transform();
        // Sized by the first full publication; grown when a later frame has more blocks.
        if (debug_lists_pending) {
            bs_count.assign(block_count, 0.0f);
            bs_wb_r.assign(block_count, 0);
            bs_wb_b.assign(block_count, 0);
            debug_lists_pending = false;
        } else if (bs_count.size() < block_count) {
            // The lists grow but do not shrink: after a frame of 100 blocks, one of 80 rewrites
            // the first 80 entries only.
            bs_count.resize(block_count, 0.0f);
            bs_wb_r.resize(block_count, 0);
            bs_wb_b.resize(block_count, 0);
        }
        const std::vector<float>& cells = map_cells();
        // wmap_count follows the map only while debugging was on at the last rebuild.
        if (wmap_count.size() < cells.size()) {
            // Without this the fill and the sums below could write past the end of wmap_count.
            wmap_count.resize(cells.size(), 0.0f);
        }
        // Cleared each time, so the counts describe this one frame and do not add up over
        // publications.
        std::fill_n(wmap_count.begin(), shape_r * shape_b, 0.0f);
        for (std::uint32_t k = 0; k < block_count; ++k) {
            // Four values per block, so block 5 starts at value 20; the index is widened before it
            // is multiplied.
            const std::uint32_t* block = blocks + 4 * std::size_t{k};
            const MapCell cell = map_cell(grid, shape_r, block[1], block[2]);
            // A block off the map keeps this 0 instead of its value from an earlier publication.
            bs_count[k] = 0.0f;
            if (cell.on_map) {
                // With a block value of 10 and a weight byte of 128, w is 1280; on a cell of
                // likelihood 0.5 that adds 1280 to the cell's count and stores 640 for the block.
                // Without a weight map w is 10.
                const std::uint32_t w = weights.empty() ? block[3] : block[3] * std::uint32_t{weights[k]};
                wmap_count[cell.index] += static_cast<float>(w);
                bs_count[k] = static_cast<float>(w) * cells[cell.index];
            }
            bs_wb_r[k] = block[1];
            bs_wb_b[k] = block[2];
        }
        store.set_value(name + "_shape_b", static_cast<int>(shape_r));
        store.set_value(name + "_shape_r", static_cast<int>(shape_b));
        store.set_value(name + "_wmap", cells);
        store.set_value(name + "_wmap_count", wmap_count);
        store.set_value(name + "_bs_count", bs_count);
        store.set_value(name + "_bs_wb_r", to_int_list(bs_wb_r));
        store.set_value(name + "_bs_wb_b", to_int_list(bs_wb_b));
        store.set_value(name + "_names", join_names(names));
        store.set_value(name + "_wb_r_list", wb_r_light);
        store.set_value(name + "_wb_b_list", wb_b_light);
        store.set_value(name + "_weight", weight);
        store.set_value(name + "_std", std_dev);
        store.set_value(name + "_offs_r", grid.offs_r);
        store.set_value(name + "_mul_r", grid.mul_r);
        store.set_value(name + "_offs_b", grid.offs_b);
        store.set_value(name + "_mul_b", grid.mul_b);
        store.set_value(name + "_bs_width", static_cast<int>(width));
        store.set_value(name + "_bs_height", static_cast<int>(height));
    }
    store.set_value(name + "_b_coord", b_coord);
    store.set_value(name + "_r_coord", r_coord);
    store.set_value(name + "_gw_b_coord", gw_b_coord);
    store.set_value(name + "_gw_r_coord", gw_r_coord);
    // Runs from 0 to 29 and wraps, as (29 + 1) % 30 is 0, which makes the next call a full one.
    debug_counter = (debug_counter + 1) % full_publication_period;
}

}  // namespace algos::common
