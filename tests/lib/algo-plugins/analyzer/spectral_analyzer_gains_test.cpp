// Tests of the analyzer's gains from a chromaticity.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "spectral_analyzer_test_block.h"

namespace {

using analyzer_test::TestAnalyzer;

// Checks how get_gains turns an r, b chromaticity into three white balance gains. Green is taken
// as 512 - r - b, each channel is raised to at least 1, and a gain is the largest channel over the
// channel itself. A table covers chosen points and non-finite input, and a sweep recomputes the
// rule in double over a grid. The analyzer is used straight after construction, because the gains
// depend on the two arguments alone.
struct GainsCase {
    const char* label;
    float r;
    float b;
    awb_gains expected;
};

// GoogleTest finds this overload by argument lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const GainsCase& c, std::ostream* out) { *out << c.label; }

class SpectralAnalyzerGains : public testing::TestWithParam<GainsCase> {};

TEST_P(SpectralAnalyzerGains, MatchTheTable) {
    const GainsCase& c = GetParam();
    const TestAnalyzer analyzer("analyzer", Lumenta::BlockConfiguration());
    const awb_gains gains = analyzer.get_gains(c.r, c.b);
    EXPECT_FLOAT_EQ(gains.r, c.expected.r);
    EXPECT_FLOAT_EQ(gains.g, c.expected.g);
    EXPECT_FLOAT_EQ(gains.b, c.expected.b);
    EXPECT_EQ(std::min({gains.r, gains.g, gains.b}), 1.0f);
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// For reddish, g = 512 - 256 - 128 = 128, so g and b both get 256 / 128 = 2. A NaN or infinite
// coordinate gives unit gains on all three channels.
INSTANTIATE_TEST_SUITE_P(
    Chromaticities, SpectralAnalyzerGains,
    testing::Values(GainsCase{"neutral_grey", 170.66667f, 170.66667f, {1.0f, 1.0f, 1.0f}},
                    GainsCase{"reddish", 256.0f, 128.0f, {1.0f, 2.0f, 2.0f}},
                    GainsCase{"zero_clamped_to_one", 0.0f, 0.0f, {512.0f, 1.0f, 512.0f}},
                    GainsCase{"green_clamped_to_one", 400.0f, 200.0f, {1.0f, 400.0f, 2.0f}},
                    GainsCase{"bluish", 128.0f, 256.0f, {2.0f, 2.0f, 1.0f}},
                    GainsCase{"nan_r", nan, 170.0f, {1.0f, 1.0f, 1.0f}},
                    GainsCase{"nan_b", 170.0f, nan, {1.0f, 1.0f, 1.0f}},
                    GainsCase{"infinite_r", inf, 170.0f, {1.0f, 1.0f, 1.0f}},
                    GainsCase{"negative_infinite_b", 170.0f, -inf, {1.0f, 1.0f, 1.0f}}),
    [](const testing::TestParamInfo<GainsCase>& info) { return std::string(info.param.label); });

// The channel with the largest clamped value gets 1; each other one that value over its own.
TEST(SpectralAnalyzerGainsSweep, LargestClampedChannelGetsUnitGain) {
    const TestAnalyzer analyzer("analyzer", Lumenta::BlockConfiguration());
    // Both ranges start below 0 and pass 512, so every clamp is reached: at r = b = -20 green is
    // 552 and the gains are 552, 1, 552.
    for (float r = -20.0f; r <= 540.0f; r += 13.5f) {
        for (float b = -20.0f; b <= 540.0f; b += 17.25f) {
            const double g = std::max(1.0, 512.0 - r - b);
            const double rc = std::max(1.0, double{r});
            const double bc = std::max(1.0, double{b});
            const double top = std::max({g, rc, bc});
            const awb_gains gains = analyzer.get_gains(r, b);
            EXPECT_NEAR(gains.r, top / rc, 2e-6 * top / rc) << r << ", " << b;
            EXPECT_NEAR(gains.g, top / g, 2e-6 * top / g) << r << ", " << b;
            EXPECT_NEAR(gains.b, top / bc, 2e-6 * top / bc) << r << ", " << b;
            EXPECT_GE(std::min({gains.r, gains.g, gains.b}), 1.0f);
        }
    }
}

}  // namespace
