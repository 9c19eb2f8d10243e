// White-balance statistics analyzer: weighted illuminant estimate of one frame, noise and smoothing.
#include "analyzer/spectral_analyzer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "analyzer/rate_limited_message.h"

namespace algos::common {

namespace {

RateLimitedMessage non_finite_estimate_message;

constexpr float neutral_grey = 170.66667f;  // 512 / 3 on the 1/512 scale

// The first exposure's value of a per-exposure list; throws std::out_of_range when it is empty.
template <typename T>
T read_scalar(const std::vector<T>& list) {
    if (list.size() > 1) {
        std::cerr << "read_scalar" << ": reading container of size " << list.size() << "\n" << std::flush;
    }
    return list.at(0);
}

// Blend (1 - alpha) * old + alpha * new: alpha * new in single precision, the rest in double.
float blend(float old_value, float new_value, float alpha) {
    const float weighted_new = alpha * new_value;
    return static_cast<float>((1.0 - static_cast<double>(alpha)) * static_cast<double>(old_value) +
                              static_cast<double>(weighted_new));
}

}  // namespace

void SpectralAnalyzer::analyze_statistics(const std::uint32_t* blocks, std::uint32_t block_count) {
    const GridTransform grid = grid_transform();
    const std::vector<std::uint8_t>& weights = crop_weight_map();
    if (block_count == 0) {
        gw_r_coord = std::numeric_limits<float>::quiet_NaN();
        gw_b_coord = std::numeric_limits<float>::quiet_NaN();
        return;
    }

    float sum_w = 0.0f;
    float sum_r = 0.0f;
    float sum_b = 0.0f;
    float sum_p = 0.0f;
    float sum_pr = 0.0f;
    float sum_pb = 0.0f;
    float sum_pi = 0.0f;
    // A block off the map adds zeros instead of being skipped, which spares the loop a branch
    // that the data decide. The sums start at +0 and so never become -0; adding +0 (also as
    // a fused multiply-add with a product of +0) leaves each of them exactly as it was.
    const float no_cell = 0.0f;
    const float* const cells = wmap.empty() ? &no_cell : wmap.data();
    for (std::uint32_t k = 0; k < block_count; ++k) {
        const std::uint32_t* block = blocks + 4 * std::size_t{k};
        const MapCell cell = map_cell(grid, block[1], block[2]);
        const bool on_map = cell.on_map;
        const float likelihood = cells[cell.index];
        const std::uint32_t w = weights.empty() ? block[3] : block[3] * std::uint32_t{weights[k]};
        const auto intensity = static_cast<float>(block[0]);
        const float r = on_map ? static_cast<float>(block[1]) : 0.0f;
        const float b = on_map ? static_cast<float>(block[2]) : 0.0f;
        const float weight = on_map ? static_cast<float>(w) : 0.0f;
        const float p = on_map ? weight * likelihood : 0.0f;
        sum_w += weight;
        sum_r += r;
        sum_b += b;
        sum_p += p;
        sum_pr = std::fmaf(r, p, sum_pr);
        sum_pb = std::fmaf(b, p, sum_pb);
        sum_pi = std::fmaf(intensity, p, sum_pi);
    }

    const auto n = static_cast<float>(block_count);
    if (!(sum_p > 0.0f)) {
        gw_r_coord = sum_r / n;
        gw_b_coord = sum_b / n;
        return;
    }
    const float mean_r = sum_pr / sum_p;
    const float mean_b = sum_pb / sum_p;
    const float intensity = std::clamp(sum_pi / (sum_p * 2047.0f), 0.0f, 1.0f);
    const float noise = noise_compensation_factor * estimate_noise(intensity) / std::max(intensity, 1e-6f);
    // Noise pulls block chromaticities towards grey; push the mean back out by the noise-to-signal ratio.
    const float r_new = std::fmaf(mean_r - neutral_grey, noise, mean_r);
    const float b_new = std::fmaf(mean_b - neutral_grey, noise, mean_b);
    const float match = sum_p / sum_w;
    const float half_time = AlgoHelpers::interp(match, average_weight_map, half_time_map);
    const float alpha = timer.get_alpha(half_time);
    gw_r_coord = sum_r / n;
    gw_b_coord = sum_b / n;

    // A non-finite value would stay in the running estimate for good.
    if (!std::isfinite(r_new) || !std::isfinite(b_new)) {
        if (non_finite_estimate_message.due()) {
            Lumenta::ilog(2) << "Estimate not updated: noise-compensated chromaticity is not finite (" << r_new
                             << ", " << b_new << "), check the sensor raw properties" << std::endl;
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

float SpectralAnalyzer::estimate_noise(float normalised_intensity) const {
    const sensor_raw_properties* sensor = sensor_raw_properties_in->get_data();
    if (sensor == nullptr) {
        return 0.0f;
    }
    const auto white = static_cast<float>(read_scalar(sensor->white_level));
    const float black = read_scalar(sensor->black_level);
    const float range = white - black;
    const float signal = range * normalised_intensity;
    const float slope = read_scalar(sensor->noise_slope);
    const float noise_floor = read_scalar(sensor->noise_floor);
    const float variance = std::fmaf(signal, slope, noise_floor * noise_floor);
    return std::sqrt(variance) / read_scalar(sensor->noise_slope) / range;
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
