// Tests of the angular error between the illuminant that gains neutralise and the true one.
#include "run/angular_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double degrees_per_radian = 180.0 / M_PI;

TEST(AngularError, MeasuresTheAngleBetweenTheInverseGainsAndTheTrueColour) {
    struct Case {
        awb_gains gains;
        std::array<double, 3> truth;
        double degrees;
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, {1.0, 1.0, 1.0}, 0.0},
        {{2.0f, 1.0f, 0.5f}, {1.0, 2.0, 4.0}, 0.0},  // only the direction counts
        {{1.0f, 1.0f, 1.0f}, {1.0, 0.0, 0.0}, std::acos(1.0 / std::sqrt(3.0)) * degrees_per_radian},
        {{1.0f, 1.0f, 1.0f}, {1.0, 1.0, 0.0}, std::acos(2.0 / std::sqrt(6.0)) * degrees_per_radian},
        {{0.5f, 1.0f, 1.0f}, {1.0, 1.0, 1.0}, std::acos(4.0 / std::sqrt(6.0 * 3.0)) * degrees_per_radian},
    };
    for (const auto& c : cases) {
        const auto angle = host::angular_error_deg(c.gains, c.truth);
        ASSERT_TRUE(angle.has_value());
        EXPECT_NEAR(*angle, c.degrees, 1e-12) << c.gains.r << " " << c.gains.g << " " << c.gains.b;
    }
}

TEST(AngularError, StaysAccurateForTinyAngles) {
    // (1, 1, 1) against (1, 1, 1 + 1e-7): about 2.7e-6 degrees, where an arc cosine of the
    // normalised dot product would be off by about 1e-6 degrees. Reference: 2 atan2(|u - v|,
    // |u + v|) of the unit vectors u, v, in long double.
    const double third = 1.0 + 1e-7;
    const long double norm = std::sqrt(2.0L + static_cast<long double>(third) * third);
    const long double u = 1.0L / std::sqrt(3.0L);
    const long double v[3] = {1.0L / norm, 1.0L / norm, third / norm};
    long double difference = 0.0L;
    long double sum = 0.0L;
    for (const long double component : v) {
        difference += (u - component) * (u - component);
        sum += (u + component) * (u + component);
    }
    const long double reference = 2.0L * std::atan2(std::sqrt(difference), std::sqrt(sum)) * 180.0L / M_PIl;
    const auto angle = host::angular_error_deg({1.0f, 1.0f, 1.0f}, {1.0, 1.0, third});
    ASSERT_TRUE(angle.has_value());
    EXPECT_NEAR(*angle, static_cast<double>(reference), 1e-13);
}

TEST(AngularError, IsUndefinedForUnusableGainsOrColours) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const awb_gains unusable_gains[] = {{0.0f, 1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, nan},
                                        {infinity, 1.0f, 1.0f}};
    for (const auto& gains : unusable_gains) {
        EXPECT_FALSE(host::angular_error_deg(gains, {1.0, 1.0, 1.0}).has_value());
    }
    const std::array<double, 3> unusable_colours[] = {{0.0, 0.0, 0.0}, {-1.0, 1.0, 1.0}, {1.0, std::nan(""), 1.0}};
    for (const auto& colour : unusable_colours) {
        EXPECT_FALSE(host::angular_error_deg({1.0f, 1.0f, 1.0f}, colour).has_value());
    }
}

}  // namespace
