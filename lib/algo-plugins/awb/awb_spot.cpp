// Block "AWB": spot measurement of the chromaticity of one statistics block over a 1.5 s window.
#include "awb/awb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "lumenta_algo_tools/log.h"

namespace algos::common {

namespace {

constexpr float coordinate_full_scale = 9999.0f;
constexpr float default_position = 0.5f;
constexpr float spot_window_seconds = 1.5f;

float spot_position(const Lumenta::InPort<std::int32_t>& coordinate) {
    const std::int32_t* value = coordinate.get_data();
    return value != nullptr ? static_cast<float>(*value) / coordinate_full_scale : default_position;
}

// Nearest of `count` grid lines to the fraction `position` of the grid, kept on the grid.
float grid_line(std::uint32_t count, float position) {
    const float line = std::round(static_cast<float>(count) * position);
    return std::clamp(line, 0.0f, std::max(static_cast<float>(count) - 1.0f, 0.0f));
}

// Truncates toward zero into a block index; indices from 2^64 on, which only a grid of nearly
// 2^32 x 2^32 blocks reaches, saturate instead of overflowing.
std::size_t block_index(float v) {
    constexpr float index_limit = 18446744073709551616.0f;  // 2^64
    return v >= index_limit ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(v);
}

}  // namespace

awb_gains AWB::measure_spot() {
    const block_stat& stats = *statistics_in().get_data();
    const std::uint32_t block_count = stats.width * stats.height;
    if (!spot_active || spot_pending || spot_block >= block_count) {
        restart_spot(stats);
    }
    if (statistics_in().is_triggered()) {
        accumulate_spot(stats);
    }
    const auto elapsed_us =
        std::chrono::duration_cast<std::chrono::microseconds>(AlgoHelpers::SteadyClock::now() - spot_start).count();
    const float elapsed = static_cast<float>(static_cast<double>(elapsed_us) * 1e-6);
    if (elapsed > spot_window_seconds) {
        spot_active = false;
    }
    if (spot_weight > 0) {
        const float n = static_cast<float>(spot_weight);
        return get_gains(spot_sum_r / n, spot_sum_b / n);
    }
    return manual_gains;
}

void AWB::restart_spot(const block_stat& stats) {
    spot_pending = false;
    spot_active = true;
    spot_weight = 0;
    spot_sum_r = 0.0f;
    spot_sum_b = 0.0f;
    spot_start = AlgoHelpers::SteadyClock::now();

    float x = spot_position(*coord_x_in);
    float y = spot_position(*coord_y_in);
    const std::int32_t* rotation = rotation_in->get_data();
    const std::int32_t degrees = rotation != nullptr ? *rotation : 0;
    if (degrees == 180) {
        x = 1.0f - x;
        y = 1.0f - y;
    } else if (degrees != 0) {
        Lumenta::ilog(2) << "Sensor rotation " << degrees << " not supported." << std::endl;
    }
    // A position at or beyond the far edge measures the nearest block of the grid.
    const float row = grid_line(stats.height, y);
    const float column = grid_line(stats.width, x);
    spot_block = block_index(std::fmaf(static_cast<float>(stats.width), row, column));
}

void AWB::accumulate_spot(const block_stat& stats) {
    // Statistics that hold no such block add nothing.
    const std::size_t available = std::min<std::size_t>(stats.blocks.size, stats.blocks.data.size());
    if (spot_block >= available / 4) {
        return;
    }
    const std::uint32_t* block = stats.blocks.data.data() + 4 * spot_block;
    const std::int32_t count = static_cast<std::int32_t>(block[3]);
    const float c = static_cast<float>(count);
    spot_sum_r = std::fmaf(static_cast<float>(block[1]), c, spot_sum_r);
    spot_sum_b = std::fmaf(static_cast<float>(block[2]), c, spot_sum_b);
    // 32-bit sum that wraps around instead of overflowing.
    spot_weight = static_cast<std::int32_t>(static_cast<std::uint32_t>(spot_weight) + block[3]);
}

}  // namespace algos::common
