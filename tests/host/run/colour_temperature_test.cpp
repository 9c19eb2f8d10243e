// Tests of colour temperatures: light-source names and the locus through a tuning's light sources.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "run/colour_temperature.h"

namespace {

TEST(KelvinOfLightName, ReadsKelvinNumbersAndTheTableOfNames) {
    const struct {
        const char* name;
        std::optional<double> kelvin;
    } cases[] = {
        {"5000K", 5000.0}, {"2850.5K", 2850.5}, {"6500k", 6500.0}, {"D65", 6500.0},   {"D50", 5000.0},
        {"A", 2856.0},     {"F11", 4000.0},     {"F12", 3000.0},   {"TL84", 4000.0},  {"K", std::nullopt},
        {"0K", std::nullopt}, {"-5000K", std::nullopt}, {"50x0K", std::nullopt}, {"5000", std::nullopt},
        {"d65", std::nullopt}, {"daylight", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::kelvin_of_light_name(c.name), c.kelvin) << c.name;
    }
}

// 2500 K (400 mired) at (0.2, 0.4) and 5000 K (200 mired) at (0.4, 0.2).
const host::ColourTemperatureLocus two_sources({{0.4, 0.2, 5000.0}, {0.2, 0.4, 2500.0}});

TEST(ColourTemperatureLocus, InterpolatesInMiredAlongTheNearestSegment) {
    const struct {
        double r;
        double b;
        double kelvin;
        double distance;
    } cases[] = {
        {0.3, 0.3, 1e6 / 300.0, 0.0},                 // halfway: 300 mired, not 3750 K
        {0.31, 0.31, 1e6 / 300.0, std::sqrt(2e-4)},   // off the segment, projected onto its middle
        {0.25, 0.35, 1e6 / 350.0, 0.0},               // a quarter of the way from 2500 K
        {0.5, 0.1, 5000.0, std::sqrt(0.02)},          // beyond the cool end: the end's temperature
        {0.1, 0.6, 2500.0, std::sqrt(0.05)},          // beyond the warm end
        {0.2, 0.4, 2500.0, 0.0},
    };
    for (const auto& c : cases) {
        const auto estimate = two_sources.estimate(c.r, c.b);
        ASSERT_TRUE(estimate) << c.r << ", " << c.b;
        EXPECT_NEAR(estimate->kelvin, c.kelvin, 1e-9) << c.r << ", " << c.b;
        EXPECT_NEAR(estimate->distance, c.distance, 1e-12) << c.r << ", " << c.b;
    }
    EXPECT_FALSE(two_sources.estimate(std::nan(""), 0.3));
}

TEST(ColourTemperatureLocus, TakesTheNearestOfSeveralSegments) {
    // A bend at 4000 K (250 mired): the point projects past the first segment's end, 0.051
    // from it, and onto the middle of the second, 0.01 from it.
    const host::ColourTemperatureLocus bent({{0.2, 0.4, 2500.0}, {0.3, 0.3, 4000.0}, {0.3, 0.2, 5000.0}});
    const auto on_second = bent.estimate(0.31, 0.25);
    ASSERT_TRUE(on_second);
    EXPECT_NEAR(on_second->kelvin, 1e6 / 225.0, 1e-9);  // halfway from 250 to 200 mired
    EXPECT_NEAR(on_second->distance, 0.01, 1e-12);
}

TEST(ColourTemperatureLocus, MergesSourcesOfOneTemperatureAndHandlesOneOrNone) {
    // Two 3000 K sources become one point at (0.2, 0.4).
    const host::ColourTemperatureLocus merged({{0.2, 0.3, 3000.0}, {0.2, 0.5, 3000.0}, {0.4, 0.2, 6000.0}});
    const auto estimate = merged.estimate(0.2, 0.4);
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->kelvin, 3000.0, 1e-9);
    EXPECT_NEAR(estimate->distance, 0.0, 1e-12);
    const host::ColourTemperatureLocus single({{0.3, 0.3, 5500.0}});
    EXPECT_NEAR(single.estimate(0.33, 0.34)->distance, 0.05, 1e-12);
    EXPECT_EQ(single.estimate(0.33, 0.34)->kelvin, 5500.0);
    EXPECT_FALSE(host::ColourTemperatureLocus().estimate(0.3, 0.3));
}

}  // namespace
