// Per-channel lens-shading gains from a table file.
#include "images/lens_shading.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "images/json_file.h"

namespace host::images {

namespace {

// Loads a table of gains for three channels and gives the gains at a point of the image. The two
// sides are checked first, because their product is the length that each channel's list must have.
// Lookup makes no checks of its own and relies on that: it turns the point into a cell and a
// weight on each axis, then blends the neighbouring cells.
constexpr unsigned max_table_side = 1024;
constexpr double max_gain = 64.0;

unsigned table_side(const std::string& file, const nlohmann::json& table, const char* key) {
    const auto it = table.find(key);
    // The order matters: the value is fetched only once it is known to be an unsigned integer, and
    // compared in 64 bits, since 4294967297 cut to 32 bits would pass as 1.
    if (it == table.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() < 1 ||
        it->get<std::uint64_t>() > max_table_side) {
        throw std::runtime_error(file + ": \"" + key + "\" must be an integer from 1 to " +
                                 std::to_string(max_table_side));
    }
    return it->get<unsigned>();
}

std::vector<double> channel_gains(const std::string& file, const nlohmann::json& table, const char* key,
                                  std::size_t count) {
    const auto it = table.find(key);
    const std::string expected = file + ": \"" + key + "\" must be a list of " + std::to_string(count) +
                                 " gains above 0 and at most " + std::to_string(int(max_gain));
    if (it == table.end() || !it->is_array() || it->size() != count) {
        throw std::runtime_error(expected);
    }
    std::vector<double> gains;
    for (const auto& value : *it) {
        if (!value.is_number() || !(value.get<double>() > 0.0) || value.get<double>() > max_gain) {
            throw std::runtime_error(expected);
        }
        gains.push_back(value.get<double>());
    }
    return gains;
}

// Cell index below `position` (in cells, centres at k + 0.5) and the weight of the one above.
std::pair<unsigned, double> cell_span(double position, unsigned cells) {
    // With 4 cells, position 0.5 gives 0.5 * 4 - 0.5 = 1.5: cell 1, and weight 0.5 for cell 2.
    // Position 0 gives -0.5, clamped to 0, and position 1 gives 3.5, clamped to 3; both have
    // weight 0, which keeps the gain flat at the edges.
    const double centred = std::clamp(position * cells - 0.5, 0.0, double(cells - 1));
    const unsigned low = std::min(unsigned(centred), cells - 1);
    return {low, centred - low};
}

}  // namespace

LensShading LensShading::read(const std::string& file) {
    const nlohmann::json table = read_json_object(file, "a lens-shading table");
    LensShading shading;
    shading.width_ = table_side(file, table, "width");
    shading.height_ = table_side(file, table, "height");
    const std::size_t count = std::size_t(shading.width_) * shading.height_;
    shading.gains_ = {channel_gains(file, table, "r", count), channel_gains(file, table, "g", count),
                      channel_gains(file, table, "b", count)};
    return shading;
}

// Needs a table made by read: with the default width of 0, width_ - 1 would wrap round and the
// lists would be empty.
std::array<double, 3> LensShading::gains_at(double u, double v) const {
    const auto [column, right] = cell_span(u, width_);
    const auto [row, down] = cell_span(v, height_);
    // In the last column the neighbour is the column itself, which keeps the index inside the
    // list; its weight is 0 there. A table of one cell therefore gives the same gain everywhere.
    const unsigned next_column = std::min(column + 1, width_ - 1);
    const unsigned next_row = std::min(row + 1, height_ - 1);
    std::array<double, 3> gains{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto at = [&](unsigned x, unsigned y) { return gains_[c][std::size_t(y) * width_ + x]; };
        // Blends along the row first, then between the two rows: gains 1.0 and 2.0 with a weight
        // of 0.25 give 1.25.
        const double top = at(column, row) * (1.0 - right) + at(next_column, row) * right;
        const double bottom = at(column, next_row) * (1.0 - right) + at(next_column, next_row) * right;
        gains[c] = top * (1.0 - down) + bottom * down;
    }
    return gains;
}

}  // namespace host::images
