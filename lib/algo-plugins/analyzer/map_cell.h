// The cell of the light-source map that a block's chromaticity falls in.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace algos::common {

// Maps a 1/512-scale chromaticity to a cell of the light-source map.
struct GridTransform {
    float mul_r;
    float offs_r;
    float mul_b;
    float offs_b;
    float columns;  // the map's shape as floats (exact: at most 2^24), for the on-map test
    float rows;
};

// Where a block falls on the map: its cell, or cell 0 and off the map.
struct MapCell {
    std::size_t index;
    bool on_map;
};

// A grid coordinate before truncation toward zero: negative values and NaN become 0 (cell 0).
// Always inlined, like map_cell: the per-frame kernels are compiled once per instruction set,
// and an out-of-line copy of either would be one symbol shared by all of them.
[[gnu::always_inline]] inline float cell_coordinate(float v) { return v > 0.0f ? v : 0.0f; }

// Cell of a map of `shape_r` cells per row that holds the 1/512-scale chromaticity (r, b).
// Without branches, so that the per-block loops keep their sums in registers and do not
// depend on predicting which blocks lie on the map.
[[gnu::always_inline]] inline MapCell map_cell(const GridTransform& grid, std::size_t shape_r, std::uint32_t r,
                                               std::uint32_t b) {
    const float column = cell_coordinate(std::fmaf(static_cast<float>(r), grid.mul_r, grid.offs_r));
    const float row = cell_coordinate(std::fmaf(static_cast<float>(b), grid.mul_b, grid.offs_b));
    // For v >= 0 and a whole number n, trunc(v) < n exactly when v < n.
    const bool on_map = (column < grid.columns) & (row < grid.rows);
    // On the map both lie below 2^24, so the truncations fit; off it they are not used.
    const auto truncated_column = static_cast<std::uint32_t>(static_cast<std::int32_t>(on_map ? column : 0.0f));
    const auto truncated_row = static_cast<std::uint32_t>(static_cast<std::int32_t>(on_map ? row : 0.0f));
    return {std::size_t{truncated_row} * shape_r + truncated_column, on_map};
}

}  // namespace algos::common
