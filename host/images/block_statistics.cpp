// Block statistics of an image: sums of usable samples per block, then the block_stat values.
#include "images/block_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "images/sample_reader.h"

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

struct Sums {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    std::uint64_t count = 0;
};

// Adds the usable samples of one row to the sums of the blocks of its block row.
void add_row(const std::vector<Sample>& row, const std::vector<unsigned>& edges, float dark, std::vector<Sums>& sums) {
    for (std::size_t column = 0; column + 1 < edges.size(); ++column) {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
        std::uint32_t count = 0;
        for (unsigned k = edges[column]; k < edges[column + 1]; ++k) {
            const Sample& s = row[k];
            const bool usable = !s.saturated && !(s.r < dark && s.g < dark && s.b < dark);
            r += usable ? s.r : 0.0f;
            g += usable ? s.g : 0.0f;
            b += usable ? s.b : 0.0f;
            count += usable ? 1 : 0;
        }
        Sums& block = sums[column];
        block.r += r;
        block.g += g;
        block.b += b;
        block.count += count;
    }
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
    const SampleReader reader(image, float(options.saturation));
    std::vector<Sample> row(columns);
    std::vector<Sums> sums(options.grid_width);
    BlockMeans means;
    means.width = options.grid_width;
    means.height = options.grid_height;
    for (unsigned block_row = 0; block_row < options.grid_height; ++block_row) {
        std::fill(sums.begin(), sums.end(), Sums{});
        const unsigned last = block_edge(block_row + 1, rows, options.grid_height);
        for (unsigned y = block_edge(block_row, rows, options.grid_height); y < last; ++y) {
            reader.read(y, 0, columns, row.data());
            add_row(row, edges, float(options.dark), sums);
        }
        for (unsigned column = 0; column < options.grid_width; ++column) {
            const Sums& block = sums[column];
            const double n = block.count == 0 ? 1.0 : double(block.count);
            std::array<double, 3> mean{block.r / n, block.g / n, block.b / n};
            if (options.shading != nullptr) {
                const auto gains = options.shading->gains_at((edges[column] + edges[column + 1]) * 0.5 / columns,
                                                             (block_edge(block_row, rows, options.grid_height) + last) * 0.5 / rows);
                for (std::size_t c = 0; c < 3; ++c) {
                    mean[c] *= gains[c];
                }
            }
            means.mean.push_back(mean);
            means.count.push_back(block.count);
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
