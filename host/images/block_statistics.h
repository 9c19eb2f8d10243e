// Block statistics of an image, as a camera's statistics unit makes them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "images/lens_shading.h"
#include "images/raw_image.h"

namespace host::images {

struct StatisticsOptions {
    unsigned grid_width = 32;           // blocks per row
    unsigned grid_height = 32;          // block rows
    double saturation = 0.95;  // a sample with a pixel at or above this fraction of white is left out
    double dark = 1.0 / 256.0;  // a sample with every pixel below this fraction of white is left out
    const LensShading* shading = nullptr;  // gains applied to each block's means, or none
};

// Per block, row-major: the mean R, G, B of its usable samples and how many there were.
struct BlockMeans {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::array<double, 3>> mean;
    std::vector<std::uint64_t> count;
};

// Block (column, row) holds sample columns [column * S / W, (column + 1) * S / W) of S sample
// columns and W blocks a row, and likewise for rows, so every sample is in exactly one block.
// Throws std::runtime_error naming the image's file when the grid has more blocks a side than
// the image has samples.
BlockMeans block_means(const RawImage& image, const StatisticsOptions& options);

// Four values a block for a `block_stat`: intensity = the brightest mean channel x 2047, r and
// b = 512 x R / (R + G + B) and 512 x B / (R + G + B), each rounded half up, and the count
// (at most 2^31 - 1). A block without usable samples is all 0.
std::vector<std::uint32_t> block_stat_values(const BlockMeans& means);

// The mean colour of every usable sample, [R/G, 1, B/G]: the grey-world white.
std::array<double, 3> grey_world_white(const BlockMeans& means);

}  // namespace host::images
