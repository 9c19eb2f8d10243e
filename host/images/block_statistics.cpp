// Block statistics of an image: sums of usable samples per block, then the block_stat values.
#include "images/block_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "images/sample_reader.h"
#include "images/vector_dispatch.h"

namespace host::images {

namespace {

constexpr std::uint64_t max_count = std::numeric_limits<std::int32_t>::max();

void check_grid(const RawImage& image, const StatisticsOptions& options) {
    if (options.grid_width < 1 || options.grid_height < 1 || options.grid_width > image.sample_width() ||
        options.grid_height > image.sample_height()) {
        throw std::runtime_error(image.file + ": a grid of " + std::to_string(options.grid_width) + " x " +
                                 std::to_string(options.grid_height) + " blocks is larger than the image's " +
                                 std::to_string(image.sample_width()) + " x " +
                                 std::to_string(image.sample_height()) + " samples");
    }
}

unsigned block_edge(unsigned block, unsigned samples, unsigned blocks) {
    return unsigned(std::uint64_t(block) * samples / blocks);
}

// Raw sums of a block's usable samples: of a mosaic per quad position, of RGB pixels per
// channel (the fourth unused).
struct RawSums {
    std::array<std::uint64_t, 4> value{};
    std::uint64_t count = 0;
};

// The usable samples of one row's part of a block. They fit 32 bits: at most 32767 quads of a
// mosaic row (or 65535 RGB pixels) of values up to 65535.
struct RowSums {
    std::array<std::uint32_t, 4> value{};
    std::uint32_t count = 0;
};

void add_to(RawSums& block, const RowSums& row) {
    for (std::size_t k = 0; k < 4; ++k) {
        block.value[k] += row.value[k];
    }
    block.count += row.count;
}

// Raw thresholds per quad position (or RGB channel), as signed 32-bit values: compared
// branch-free in the lanes a vector unit compares, so the loops vectorise.
struct Thresholds {
    std::array<std::int32_t, 4> saturated_at{};
    std::array<std::int32_t, 4> dark_below{};
};

// Of the levels' red, green 1, green 2 and blue: per quad position of a mosaic, per channel
// of an RGB pixel (whose green stands for both).
Thresholds thresholds_of(const RawImage& image, const SampleLevels& levels) {
    Thresholds thresholds;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        const std::size_t place = image.layout == Layout::bayer ? std::size_t(levels.position[slot]) : (slot + 1) / 2;
        thresholds.saturated_at[place] = std::int32_t(levels.saturated_at[slot]);
        thresholds.dark_below[place] = std::int32_t(levels.dark_below[slot]);
    }
    return thresholds;
}

// Adds a sample of N raw values unless one is saturated or all are too dark.
template <std::size_t N>
void add_sample(RowSums& row, const std::array<std::int32_t, N>& v, const Thresholds& t) {
    bool saturated = false;
    bool too_dark = true;
    for (std::size_t k = 0; k < N; ++k) {
        saturated = saturated | (v[k] >= t.saturated_at[k]);
        too_dark = too_dark & (v[k] < t.dark_below[k]);
    }
    const std::uint32_t usable = std::uint32_t(!saturated & !too_dark);
    const std::uint32_t mask = 0u - usable;
    for (std::size_t k = 0; k < N; ++k) {
        row.value[k] += std::uint32_t(v[k]) & mask;
    }
    row.count += usable;
}

// Mosaic rows are read as 32-bit words of two neighbouring pixels: plain vector loads.
constexpr unsigned first_pixel_shift = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 16;

std::array<std::int32_t, 4> quad_at(const std::uint16_t* top, const std::uint16_t* bottom, std::size_t k) {
    std::uint32_t upper = 0;
    std::uint32_t lower = 0;
    std::memcpy(&upper, top + k, sizeof upper);
    std::memcpy(&lower, bottom + k, sizeof lower);
    return {std::int32_t((upper >> first_pixel_shift) & 0xffff), std::int32_t((upper >> (16 - first_pixel_shift)) & 0xffff),
            std::int32_t((lower >> first_pixel_shift) & 0xffff), std::int32_t((lower >> (16 - first_pixel_shift)) & 0xffff)};
}

inline void add_quads(const RawImage& image, const Thresholds& t, unsigned y, const std::vector<unsigned>& edges,
                      std::vector<RawSums>& sums) {
    const std::uint16_t* top = image.values.data() + 2 * std::size_t(y) * image.width;
    const std::uint16_t* bottom = top + image.width;
    for (std::size_t column = 0; column + 1 < edges.size(); ++column) {
        RowSums row;
        for (std::size_t k = 2 * std::size_t(edges[column]); k < 2 * std::size_t(edges[column + 1]); k += 2) {
            add_sample(row, quad_at(top, bottom, k), t);
        }
        add_to(sums[column], row);
    }
}

void add_quad_row(const RawImage& image, const Thresholds& t, unsigned y, const std::vector<unsigned>& edges,
                  std::vector<RawSums>& sums) {
    add_quads(image, t, y, edges, sums);
}

#if defined(__x86_64__)
// The same loop with twice the lanes.
LUMENTA_AVX2 void add_quad_row_avx2(const RawImage& image, const Thresholds& t, unsigned y,
                                    const std::vector<unsigned>& edges, std::vector<RawSums>& sums) {
    add_quads(image, t, y, edges, sums);
}
#endif

using RowAdder = void (*)(const RawImage&, const Thresholds&, unsigned, const std::vector<unsigned>&,
                          std::vector<RawSums>&);

RowAdder quad_row_adder() {
#if defined(__x86_64__)
    if (avx2_loops()) {
        return add_quad_row_avx2;
    }
#endif
    return add_quad_row;
}

void add_pixel_row(const RawImage& image, const Thresholds& t, unsigned y, const std::vector<unsigned>& edges,
                   std::vector<RawSums>& sums) {
    const std::uint16_t* pixels = image.values.data() + 3 * std::size_t(y) * image.width;
    for (std::size_t column = 0; column + 1 < edges.size(); ++column) {
        RowSums row;
        for (std::size_t k = 3 * std::size_t(edges[column]); k < 3 * std::size_t(edges[column + 1]); k += 3) {
            add_sample(row, std::array<std::int32_t, 3>{pixels[k], pixels[k + 1], pixels[k + 2]}, t);
        }
        add_to(sums[column], row);
    }
}

// A block's raw sums of R, G and B: of a mosaic, its red, both greens and its blue position.
std::array<std::uint64_t, 3> channel_sums(const RawSums& block, const RawImage& image, const SampleLevels& levels) {
    if (image.layout == Layout::rgb) {
        return {block.value[0], block.value[1], block.value[2]};
    }
    const auto at = [&](std::size_t slot) { return block.value[std::size_t(levels.position[slot])]; };
    return {at(0), at(1) + at(2), at(3)};
}

// Block (column, row)'s mean normalised levels, with the lens shading at its centre.
std::array<double, 3> block_mean(const std::array<std::uint64_t, 3>& sums, std::uint64_t count,
                                 const SampleLevels& levels, const LensShading* shading, double u, double v) {
    std::array<double, 3> mean{};
    for (std::size_t c = 0; c < 3; ++c) {
        mean[c] = count == 0 ? 0.0 : (double(sums[c]) / double(count) - levels.black[c]) / levels.range[c];
    }
    if (shading != nullptr) {
        const std::array<double, 3> gains = shading->gains_at(u, v);
        for (std::size_t c = 0; c < 3; ++c) {
            mean[c] *= gains[c];
        }
    }
    return mean;
}

std::uint32_t rounded_half_up(double value) { return std::uint32_t(std::floor(value + 0.5)); }

}  // namespace

BlockMeans block_means(const RawImage& image, const StatisticsOptions& options) {
    check_grid(image, options);
    const unsigned columns = image.sample_width();
    const unsigned rows = image.sample_height();
    std::vector<unsigned> edges(options.grid_width + 1);
    for (unsigned k = 0; k <= options.grid_width; ++k) {
        edges[k] = block_edge(k, columns, options.grid_width);
    }
    const SampleLevels levels = sample_levels(image, options.saturation, options.dark);
    const Thresholds thresholds = thresholds_of(image, levels);
    const RowAdder add_row = image.layout == Layout::bayer ? quad_row_adder() : add_pixel_row;
    std::vector<RawSums> sums(options.grid_width);
    BlockMeans means{options.grid_width, options.grid_height, {}, {}};
    for (unsigned block_row = 0; block_row < options.grid_height; ++block_row) {
        std::fill(sums.begin(), sums.end(), RawSums{});
        const unsigned first = block_edge(block_row, rows, options.grid_height);
        const unsigned last = block_edge(block_row + 1, rows, options.grid_height);
        for (unsigned y = first; y < last; ++y) {
            add_row(image, thresholds, y, edges, sums);
        }
        for (unsigned column = 0; column < options.grid_width; ++column) {
            const double u = (edges[column] + edges[column + 1]) * 0.5 / columns;
            const double v = (first + last) * 0.5 / rows;
            means.mean.push_back(
                block_mean(channel_sums(sums[column], image, levels), sums[column].count, levels, options.shading, u, v));
            means.count.push_back(sums[column].count);
        }
    }
    return means;
}

std::vector<std::uint32_t> block_stat_values(const BlockMeans& means) {
    std::vector<std::uint32_t> values;
    values.reserve(4 * means.mean.size());
    for (std::size_t k = 0; k < means.mean.size(); ++k) {
        const auto& [r, g, b] = means.mean[k];
        const double sum = r + g + b;
        if (means.count[k] == 0 || !(sum > 0.0)) {
            values.insert(values.end(), {0, 0, 0, 0});
            continue;
        }
        const double brightest = std::clamp(std::max({r, g, b}), 0.0, 1.0);
        values.push_back(rounded_half_up(2047.0 * brightest));
        values.push_back(rounded_half_up(512.0 * std::clamp(r / sum, 0.0, 1.0)));
        values.push_back(rounded_half_up(512.0 * std::clamp(b / sum, 0.0, 1.0)));
        values.push_back(std::uint32_t(std::min(means.count[k], max_count)));
    }
    return values;
}

std::array<double, 3> grey_world_white(const BlockMeans& means) {
    std::array<double, 3> total{};
    for (std::size_t k = 0; k < means.mean.size(); ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            total[c] += means.mean[k][c] * double(means.count[k]);
        }
    }
    if (!(total[1] > 0.0)) {
        return {1.0, 1.0, 1.0};
    }
    return {total[0] / total[1], 1.0, total[2] / total[1]};
}

}  // namespace host::images
