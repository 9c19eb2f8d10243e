// Tests of the red and blue balance scale: factors of balance values, balance values of factors and gains.
#include "awb/white_balance_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

using algos::common::balance_from_gains;
using algos::common::balance_to_factor;
using algos::common::factor_to_balance;
using algos::common::gains_from_balance;

constexpr float range = 8.0f;

TEST(AwbBalanceScale, FactorOfBalanceValues) {
    struct Case {
        std::int32_t value;
        float factor;
        float tolerance;
    };
    const Case cases[] = {
        {-20, 0.125f, 0.0f}, {0, 0.125f, 0.0f},      {25, 0.56448f, 1e-5f}, {50, 1.0f, 0.0f},
        {75, 1.77154f, 1e-5f}, {100, 8.0f, 0.0f},    {250, 8.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(balance_to_factor(c.value, range), c.factor, c.tolerance) << "balance " << c.value;
    }
}

TEST(AwbBalanceScale, FactorFollowsTheCurveForEveryValue) {
    for (std::int32_t v = 0; v <= 100; ++v) {
        const double t = v / 50.0 - 1.0;
        const double exponent = 0.1 * t + 0.9 * t * std::fabs(t);
        const double expected = std::pow(8.0, exponent);
        EXPECT_NEAR(balance_to_factor(v, range), expected, expected * 1e-6) << "balance " << v;
    }
}

TEST(AwbBalanceScale, FactorExponentIsRoundedOnce) {
    for (std::int32_t v = 0; v <= 100; ++v) {
        const float t = static_cast<float>(v) / 50.0f - 1.0f;
        const float q = (t * 0.9f) * t;
        // t x 0.1 and its sum with q are exact in double precision for these t: one rounding to float
        // gives the fused result. Without the fusion, 16 and 29 come out one unit off.
        const double exact = double{t} * double{0.1f} + (t >= 0.0f ? double{q} : -double{q});
        EXPECT_EQ(balance_to_factor(v, range), std::pow(range, static_cast<float>(exact))) << "balance " << v;
    }
}

TEST(AwbBalanceScale, BalanceOfFactors) {
    struct Case {
        float factor;
        std::int32_t balance;
    };
    const Case cases[] = {
        {1.0f, 50},
        {2.0f, 78},
        {0.5f, 22},
        {8.0f, 100},
        {10.0f, 100},
        {0.1f, 0},
        {0.0f, 0},
        {std::numeric_limits<float>::infinity(), 100},
        // t = -0.99000001: the fused t x 50 + 50 keeps 0.4999995, so y = 0.9999995 truncates to 0;
        // rounding t x 50 to -49.5 first would give 1.
        {0x1.0a445ep-3f, 0},
        // Gains with a zero green gain give no ratio at all; they read as neutral.
        {std::numeric_limits<float>::quiet_NaN(), 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(factor_to_balance(c.factor, range), c.balance) << "factor " << c.factor;
    }
}

TEST(AwbBalanceScale, EveryBalanceValueSurvivesTheRoundTrip) {
    for (std::int32_t v = 0; v <= 100; ++v) {
        EXPECT_EQ(factor_to_balance(balance_to_factor(v, range), range), v);
    }
}

TEST(AwbBalanceScale, GainsOfBalanceValues) {
    const awb_gains reference{1.5f, 1.0f, 2.0f};
    struct Case {
        std::int32_t red;
        std::int32_t blue;
        awb_gains gains;
    };
    const Case cases[] = {
        {50, 50, {1.5f, 1.0f, 2.0f}},
        {0, 50, {1.0f, 5.3333335f, 10.666667f}},    // r = 0.1875 is the smallest
        {100, 100, {12.0f, 1.0f, 16.0f}},
        {50, 0, {6.0f, 4.0f, 1.0f}},                // b = 0.25 is the smallest
        {-7, 300, {1.0f, 5.3333335f, 85.333336f}},  // clamped to 0 and 100
    };
    for (const Case& c : cases) {
        const awb_gains gains = gains_from_balance(c.red, c.blue, reference, range);
        EXPECT_FLOAT_EQ(gains.r, c.gains.r) << c.red << "/" << c.blue;
        EXPECT_FLOAT_EQ(gains.g, c.gains.g) << c.red << "/" << c.blue;
        EXPECT_FLOAT_EQ(gains.b, c.gains.b) << c.red << "/" << c.blue;
    }
}

TEST(AwbBalanceScale, BalanceOfGainsInvertsGainsOfBalance) {
    const awb_gains reference{4.0f / 3.0f, 1.0f, 4.0f / 3.0f};
    for (std::int32_t red = -10; red <= 110; ++red) {
        const std::int32_t blue = 100 - red;
        const auto balance = balance_from_gains(gains_from_balance(red, blue, reference, range), reference, range);
        EXPECT_EQ(balance.red, std::clamp(red, 0, 100));
        EXPECT_EQ(balance.blue, std::clamp(blue, 0, 100));
    }
    const auto neutral = balance_from_gains({1.5f, 1.0f, 2.0f}, {1.5f, 1.0f, 2.0f}, range);
    EXPECT_EQ(neutral.red, 50);
    EXPECT_EQ(neutral.blue, 50);
}

}  // namespace
