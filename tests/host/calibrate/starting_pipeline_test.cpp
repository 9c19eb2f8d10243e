// The starting pipeline: fixed-mode sources at their temperatures on the curve, the others
// evenly in mired and at most one spread apart, every other key of the shared starting tunings.
#include <gtest/gtest.h>

#include <cmath>

#include "calibrate/starting_pipeline.h"
#include "run/colour_temperature.h"

namespace {

using host::WhitePointCurve;
using host::calibrate::starting_pipeline;

// `highest` sets where the curve ends: with 7500 every fixed-mode source lies on it, with 6000 D65
// lies beyond it.
WhitePointCurve test_curve(double highest) {
    return WhitePointCurve({2800.0, 4000.0, highest}, {0.95, 0.7, 0.5}, {0.4, 0.6, 0.75});
}

double distance(const nlohmann::json& set, std::size_t a, std::size_t b) {
    // The distance is taken in the coordinates r - b and 2 (r + b). From (0.95, 0.4) to (0.7,
    // 0.6), du is 0.55 - 0.1 = 0.45 and dv is 2 * (1.35 - 1.3) = 0.1, which gives about 0.46.
    const double du = (set["wb_r"][a].get<double>() - set["wb_b"][a].get<double>()) -
                      (set["wb_r"][b].get<double>() - set["wb_b"][b].get<double>());
    const double dv = 2.0 * ((set["wb_r"][a].get<double>() + set["wb_b"][a].get<double>()) -
                             (set["wb_r"][b].get<double>() + set["wb_b"][b].get<double>()));
    return std::hypot(du, dv);
}

TEST(StartingPipeline, PutsTheFixedModeSourcesAtTheirTemperaturesOnTheCurve) {
    const WhitePointCurve curve = test_curve(7500.0);
    const auto start = starting_pipeline(curve);
    EXPECT_TRUE(start.notes.empty());
    ASSERT_EQ(start.pipeline["blocks"].size(), 1u);
    const auto& block = start.pipeline["blocks"][0];
    EXPECT_EQ(block["name"], "awb");
    EXPECT_EQ(block["type"], "AWB");
    const auto& outdoor = block["config"]["outdoor"];
    const char* fixed[] = {"D55", "D65", "3000K", "F11", "F12"};
    // The five fixed-mode sources must come first and in this order; the evenly placed ones follow
    // from index 5.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(outdoor["illuminants"][i], fixed[i]);
        const host::Chromaticity at = curve.at(*host::kelvin_of_light_name(fixed[i]));
        EXPECT_NEAR(outdoor["wb_r"][i].get<double>(), at.r, 1e-12) << fixed[i];
        EXPECT_NEAR(outdoor["wb_b"][i].get<double>(), at.b, 1e-12) << fixed[i];
    }
    for (const char* key : {"wmap_delta", "noise_compensation_factor", "max_runs_per_second", "wb_stat_to_file",
                            "average_weight_map", "half_time_map"}) {
        EXPECT_TRUE(block["config"].contains(key)) << key;
    }
    EXPECT_EQ(block["config"]["half_time_map"], nlohmann::ordered_json({0.0, 0.0}));
}

TEST(StartingPipeline, PlacesTheOthersEvenlyInMiredAtMostOneSpreadApart) {
    const auto start = starting_pipeline(test_curve(7500.0));
    const auto& config = start.pipeline["blocks"][0]["config"];
    // Each tuple holds the set, the index of its first evenly placed source, and the lowest and
    // highest temperature. Indoor has no fixed-mode sources in front and stops at 4500 K although
    // the curve goes on to 7500 K.
    for (const auto& [set, first, low, high] : {std::tuple{"outdoor", 5u, 2800.0, 7500.0},
                                                std::tuple{"indoor", 0u, 2800.0, 4500.0}}) {
        const auto& lists = config[set];
        const std::size_t n = lists["illuminants"].size();
        // At least three placed sources are needed, or `fewer` - 1 below would be zero and the
        // division by it meaningless.
        ASSERT_GT(n, first + 2) << set;
        EXPECT_EQ(lists["illuminants"][first], std::to_string(std::lround(low)) + "K") << set;
        EXPECT_EQ(lists["illuminants"][n - 1], std::to_string(std::lround(high)) + "K") << set;
        // Starts at the second placed source, because the gap between the last fixed-mode source
        // and the first placed one is not bound to the spread.
        for (std::size_t i = first + 1; i < n; ++i) {
            EXPECT_LE(distance(lists, i - 1, i), host::calibrate::starting_spread + 1e-12) << set << " " << i;
            EXPECT_EQ(lists["std"][i], host::calibrate::starting_spread);
            EXPECT_EQ(lists["weight"][i], host::calibrate::starting_weight);
        }
        // As few as keep them one spread apart: evenly in mired, one fewer would leave a gap wider.
        const WhitePointCurve curve = test_curve(7500.0);
        const std::size_t fewer = n - first - 1;
        double widest = 0.0;
        for (std::size_t i = 1; i < fewer; ++i) {
            const auto at = [&](std::size_t k) {
                // Steps evenly in mired, 1e6 / kelvin, and converts back. From 2800 K (357.1) to
                // 7500 K (133.3) with three sources, the middle one is at 245.2 mired, about 4078
                // K and not the 5150 K halfway in kelvin.
                return curve.at(1e6 / (1e6 / low - (1e6 / low - 1e6 / high) * double(k) / double(fewer - 1)));
            };
            const host::Chromaticity a = at(i - 1);
            const host::Chromaticity b = at(i);
            widest = std::max(widest, std::hypot((a.r - a.b) - (b.r - b.b), 2.0 * ((a.r + a.b) - (b.r + b.b))));
        }
        EXPECT_GT(widest, host::calibrate::starting_spread) << set;
    }
}

TEST(StartingPipeline, NotesAFixedModeSourceBeyondAShortCurve) {
    const auto start = starting_pipeline(test_curve(6000.0));
    // Exactly one note: the other four fixed-mode sources must still be found within 2800 to 6000
    // K.
    ASSERT_EQ(start.notes.size(), 1u);
    EXPECT_EQ(start.notes[0], "D65 (6500 K) lies beyond the curve: placed at its end, 6000 K");
}

}  // namespace
