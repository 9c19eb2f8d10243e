// White-balance statistics analyzer: weighted illuminant estimate of one frame, noise and smoothing.
#include "analyzer/spectral_analyzer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/rate_limited_message.h"
#include "analyzer/weighted_sums_kernel.h"

namespace algos::common {

namespace {

RateLimitedMessage non_finite_estimate_message;

constexpr float neutral_grey = 170.66667f;  // 512 / 3 on the 1/512 scale

// The first exposure's value of the per-exposure list `field`; throws std::out_of_range,
// naming the port and the field, when it is empty.
template <typename T>
T read_scalar(const std::vector<T>& list, const char* field) {
    if (list.size() > 1) {
        std::cerr << "read_scalar" << ": reading container of size " << list.size() << "\n" << std::flush;
    }
    if (list.empty()) {
        throw std::out_of_range(std::string("sensor_raw_properties: ") + field + " is empty");
    }
    return list[0];
}

// Blend (1 - alpha) * old + alpha * new: alpha * new in single precision, the rest in double.
float blend(float old_value, float new_value, float alpha) {
    const float weighted_new = alpha * new_value;
    return static_cast<float>((1.0 - static_cast<double>(alpha)) * static_cast<double>(old_value) +
                              static_cast<double>(weighted_new));
}

}  // namespace

void SpectralAnalyzer::analyze_statistics(const std::uint32_t* blocks, std::uint32_t block_count,
                                          const std::vector<std::uint8_t>& weights,
                                          const sensor_raw_properties* sensor) {
    if (block_count == 0) {
        gw_r_coord = std::numeric_limits<float>::quiet_NaN();
        gw_b_coord = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    update_estimate(weighted_sums(blocks, block_count, weights), block_count, sensor);
}

WeightedSums SpectralAnalyzer::weighted_sums(const std::uint32_t* blocks, std::uint32_t block_count,
                                             const std::vector<std::uint8_t>& weights) const {
    const float no_cell = 0.0f;  // stands for a map not yet built, which every block is off
    const std::vector<float>& cells = map_cells();
    const SumsInput input{
        blocks,  block_count,     weights.empty() ? nullptr : weights.data(), cells.empty() ? &no_cell : cells.data(),
        shape_r, grid_transform()};
    return selected_weighted_sums_kernel()(input);
}

void SpectralAnalyzer::update_estimate(const WeightedSums& sums, std::uint32_t block_count,
                                       const sensor_raw_properties* sensor) {
    const auto n = static_cast<float>(block_count);
    if (!(sums.p > 0.0f)) {
        gw_r_coord = sums.r / n;
        gw_b_coord = sums.b / n;
        return;
    }
    const float mean_r = sums.pr / sums.p;
    const float mean_b = sums.pb / sums.p;
    const float intensity = std::clamp(sums.pi / (sums.p * 2047.0f), 0.0f, 1.0f);
    const float noise = noise_compensation_factor * estimate_noise(intensity, sensor) / std::max(intensity, 1e-6f);
    // Noise pulls block chromaticities towards grey; push the mean back out by the noise-to-signal ratio.
    const float r_new = std::fmaf(mean_r - neutral_grey, noise, mean_r);
    const float b_new = std::fmaf(mean_b - neutral_grey, noise, mean_b);
    const float match = sums.p / sums.w;
    const float half_time = AlgoHelpers::interp(match, average_weight_map, half_time_map);
    const float alpha = timer.get_alpha(half_time);
    gw_r_coord = sums.r / n;
    gw_b_coord = sums.b / n;

    // A non-finite value would stay in the running estimate for good.
    if (!std::isfinite(r_new) || !std::isfinite(b_new)) {
        if (non_finite_estimate_message.due()) {
            Lumenta::ilog(2) << get_name() << ": Estimate not updated: noise-compensated chromaticity is not finite ("
                             << r_new << ", " << b_new << "), check the sensor raw properties" << std::endl;
        }
        return;
    }
    if (!(alpha > 0.0f)) {
        return;
    }
    if (first_run) {
        r_coord = r_new;
        b_coord = b_new;
    } else {
        r_coord = blend(r_coord, r_new, alpha);
        b_coord = blend(b_coord, b_new, alpha);
    }
}

float SpectralAnalyzer::estimate_noise(float normalised_intensity, const sensor_raw_properties* sensor) {
    if (sensor == nullptr) {
        return 0.0f;
    }
    const auto white = static_cast<float>(read_scalar(sensor->white_level, "white_level"));
    const float black = read_scalar(sensor->black_level, "black_level");
    const float range = white - black;
    const float signal = range * normalised_intensity;
    const float slope = read_scalar(sensor->noise_slope, "noise_slope");
    const float noise_floor = read_scalar(sensor->noise_floor, "noise_floor");
    const float variance = std::fmaf(signal, slope, noise_floor * noise_floor);
    return std::sqrt(variance) / read_scalar(sensor->noise_slope, "noise_slope") / range;
}

const std::vector<std::uint8_t>& SpectralAnalyzer::crop_weight_map() {
    const weight_map* weights = wmap_in->get_data();
    if (weights != nullptr && stat_width * stat_height == weights->map.size()) {
        return weights->map;
    }
    // Every frame of the same grid reuses the buffer's memory.
    cropped_weights.clear();
    if (weights == nullptr || stat_width == 0 || stat_height == 0) {
        return cropped_weights;  // an empty grid has no weight bytes, whatever the map's stride
    }
    // run() has checked that every row lies within the map at its stride.
    const std::vector<std::uint8_t>& map = weights->map;
    for (std::size_t y = 0; y < stat_height; ++y) {
        const auto row = map.begin() + static_cast<std::ptrdiff_t>(y * weights->stride);
        cropped_weights.insert(cropped_weights.end(), row, row + static_cast<std::ptrdiff_t>(stat_width));
    }
    return cropped_weights;
}

}  // namespace algos::common
