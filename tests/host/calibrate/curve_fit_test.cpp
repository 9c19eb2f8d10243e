// The curve fit on synthetic grey-card shots of the camera model: the known curve recovered,
// a mislabelled shot found, and the refusals of too few temperatures.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "calibrate/curve_fit.h"
#include "synthetic_shots.h"

namespace {

using calibrate_test::curve_lights;
using calibrate_test::curve_shots;
using calibrate_test::kelvin_of;
using host::calibrate::CurveFit;
using host::calibrate::Shot;

// How close the fit comes to the camera's true white at each light, in R/G and B/G. Four shots
// a light, with 0.3 % lamp noise and the sensor's noise, leave their mean about 0.002 off (one
// standard deviation, at the warm end); over 300 seeds the worst error was 0.0084.
constexpr double recovery_tolerance = 0.01;

void expect_recovers_the_camera(const CurveFit& fit) {
    for (const std::string& light : curve_lights()) {
        const host::Rgb& raw = host::find_light_source(light).raw;
        EXPECT_NEAR(fit.r_over_g(kelvin_of(light)), raw.r / raw.g, recovery_tolerance) << light;
        EXPECT_NEAR(fit.b_over_g(kelvin_of(light)), raw.b / raw.g, recovery_tolerance) << light;
    }
}

TEST(CurveFit, RecoversTheCameraModelsCurveFromNoisyShots) {
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        const std::vector<Shot> shots = curve_shots(4, seed);
        const CurveFit fit(shots);
        expect_recovers_the_camera(fit);
        EXPECT_EQ(fit.outliers(), 0u) << "seed " << seed;
        EXPECT_EQ(fit.measured_kelvin().size(), curve_lights().size());
        // Warmer light, more red and less blue: monotone between the measured ends.
        for (double kelvin = 2300.0; kelvin < 7500.0; kelvin += 25.0) {
            EXPECT_GE(fit.r_over_g(kelvin), fit.r_over_g(kelvin + 25.0)) << kelvin;
            EXPECT_LE(fit.b_over_g(kelvin), fit.b_over_g(kelvin + 25.0)) << kelvin;
        }
    }
}

TEST(CurveFit, FlagsAMislabelledShotAndLeavesItOut) {
    std::vector<Shot> shots = curve_shots(4, 7);
    calibrate_test::Noise noise(99);
    shots.insert(shots.begin() + 9, calibrate_test::grey_card_shot("2700K", 5000.0, noise));  // labelled as D50
    const CurveFit fit(shots);
    ASSERT_EQ(fit.outliers(), 1u);
    EXPECT_TRUE(fit.distances()[9].outlier);
    EXPECT_GT(fit.distances()[9].deviations, 10.0);
    expect_recovers_the_camera(fit);
}

TEST(CurveFit, ThreeTemperaturesGiveACurveThroughTheirMeans) {
    const std::vector<Shot> shots{{3000, 0.8, 0.4, "a"}, {3000, 0.82, 0.42, "b"}, {4500, 0.65, 0.55, "c"},
                                  {6500, 0.5, 0.7, "d"}};
    const CurveFit fit(shots);
    EXPECT_NEAR(fit.r_over_g(3000), 0.81, 1e-6);
    EXPECT_NEAR(fit.b_over_g(3000), 0.41, 1e-6);
    EXPECT_NEAR(fit.r_over_g(4500), 0.65, 1e-6);
    EXPECT_NEAR(fit.b_over_g(6500), 0.7, 1e-6);
}

struct CoverageCase {
    std::vector<double> kelvins;
    host::calibrate::CurveSpan span;
    const char* message;  // empty: accepted
};

TEST(CurveFit, RefusesTooFewTemperaturesSayingWhatIsMissing) {
    const CoverageCase cases[] = {
        {{4000, 4000, 4500}, {4000, 4500},
         "the shots give 2 distinct colour temperatures (4000 K, 4500 K); a usable curve needs at least three "
         "distinct temperatures, a shot below 3500 K (tungsten, halogen) and a shot above 5500 K (daylight, shade)"},
        {{3000, 4000, 5000}, {3000, 5000},
         "the shots give 3 distinct colour temperatures (3000 K, 4000 K, 5000 K); a usable curve needs a shot above "
         "5500 K (daylight, shade)"},
        {{4000, 5000, 6500}, {4000, 6500}, "a usable curve needs a shot below 3500 K (tungsten, halogen)"},
        {{3000, 6500}, {3000, 6500}, "a usable curve needs at least three distinct temperatures"},
        {{}, {INFINITY, -INFINITY}, "the shots give 0 distinct colour temperatures; a usable curve needs at least"},
        {{3000, 4000, 5000}, {3000, 7000}, ""},  // an extension reaches daylight
        {{3000, 4000, 6000}, {3000, 6000}, ""},
    };
    for (const CoverageCase& c : cases) {
        if (std::string(c.message).empty()) {
            EXPECT_NO_THROW(host::calibrate::check_coverage(c.kelvins, c.span));
            continue;
        }
        try {
            host::calibrate::check_coverage(c.kelvins, c.span);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(CurveFit({{3000, 0.8, 0.4, "a"}, {6500, 0.5, 0.7, "b"}}), std::invalid_argument);
}

}  // namespace
