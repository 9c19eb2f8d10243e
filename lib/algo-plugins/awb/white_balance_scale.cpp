// Red and blue balance scale: a curve gentle near 50 and steep towards 0 and 100.
#include "awb/white_balance_scale.h"

#include <algorithm>
#include <cmath>

namespace algos::common {

namespace {

constexpr std::int32_t full_scale = 100;
constexpr float half_scale = 50.0f;
constexpr float quadratic = 0.9f;
constexpr float linear = 0.1f;
constexpr float four_quadratic = 3.6f;
constexpr float two_quadratic = 1.8f;
constexpr float linear_squared = 0.010000001f;  // 0.1f * 0.1f

}  // namespace

float balance_to_factor(std::int32_t value, float range) {
    const float t = static_cast<float>(std::clamp(value, 0, full_scale)) / half_scale - 1.0f;
    const float q = (t * quadratic) * t;
    // Odd in t: 0.1t + 0.9t^2 above the middle, 0.1t - 0.9t^2 below it.
    const float e = t >= 0.0f ? std::fmaf(t, linear, q) : std::fmaf(t, linear, -q);
    return std::pow(range, e);
}

std::int32_t factor_to_balance(float factor, float range) {
    if (std::isnan(factor)) {
        // Gains with a zero green gain give no ratio; report them as neutral.
        return full_scale / 2;
    }
    const float lowest = 1.0f / range;
    const float c = lowest > factor ? lowest : (range < factor ? range : factor);
    const float e = std::log(c) / std::log(range);
    const float t = e >= 0.0f ? (std::sqrt(e * four_quadratic + linear_squared) - linear) / two_quadratic
                              : -(std::sqrt(linear_squared - e * four_quadratic) - linear) / two_quadratic;
    const float y = std::fmaf(t, half_scale, half_scale) + 0.5f;
    return std::clamp(static_cast<std::int32_t>(y), 0, full_scale);
}

BalanceValues balance_from_gains(const awb_gains& gains, const awb_gains& reference, float range) {
    return {factor_to_balance((gains.r / gains.g) / reference.r, range),
            factor_to_balance((gains.b / gains.g) / reference.b, range)};
}

awb_gains gains_from_balance(std::int32_t red, std::int32_t blue, const awb_gains& reference, float range) {
    const float r = balance_to_factor(red, range) * reference.r;
    const float g = reference.g;
    const float b = balance_to_factor(blue, range) * reference.b;
    float smallest = g > b ? b : g;
    if (!(r > smallest)) {
        smallest = r;
    }
    return {r / smallest, g / smallest, b / smallest};
}

}  // namespace algos::common
