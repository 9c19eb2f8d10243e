// Tests of white-point curves: interpolation, flat ends, refusals.
#include "images/white_curve.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "scratch_folder.h"

namespace {

using host::images::WhiteCurve;

TEST(WhiteCurve, IsLinearBetweenKnotsAndFlatBeyondThem) {
    const test_images::ScratchFolder folder;
    const WhiteCurve c = WhiteCurve::read(folder.write("curve.json", R"({"ct": [2000, 3000, 6000],
        "r_over_g": [1.0, 0.8, 0.5], "b_over_g": [0.3, 0.4, 0.7]})"));
    // 1000 and 9000 lie outside the knots and must repeat the end values. 2500 is halfway between
    // the first two knots, so red is (1.0 + 0.8) / 2 = 0.9 and blue 0.35; 4500 is halfway between
    // the last two, giving 0.65 and 0.55.
    const std::pair<double, std::array<double, 3>> cases[] = {
        {1000.0, {1.0, 1.0, 0.3}}, {2000.0, {1.0, 1.0, 0.3}}, {2500.0, {0.9, 1.0, 0.35}},
        {4500.0, {0.65, 1.0, 0.55}}, {6000.0, {0.5, 1.0, 0.7}}, {9000.0, {0.5, 1.0, 0.7}},
    };
    for (const auto& [kelvin, white] : cases) {
        const auto got = c.white_at(kelvin);
        EXPECT_NEAR(got[0], white[0], 1e-12) << kelvin;
        EXPECT_EQ(got[1], 1.0);
        EXPECT_NEAR(got[2], white[2], 1e-12) << kelvin;
    }
}

TEST(WhiteCurve, RefusesMalformedCurves) {
    const test_images::ScratchFolder folder;
    // Each text breaks one rule: not an object, a single knot, temperatures that fall, lists of
    // unequal length, a ratio of zero.
    const char* cases[] = {
        "[]",
        R"({"ct": [3000], "r_over_g": [1], "b_over_g": [1]})",
        R"({"ct": [3000, 2000], "r_over_g": [1, 1], "b_over_g": [1, 1]})",
        R"({"ct": [2000, 3000], "r_over_g": [1, 1, 1], "b_over_g": [1, 1]})",
        R"({"ct": [2000, 3000], "r_over_g": [1, 0], "b_over_g": [1, 1]})",
    };
    for (const char* text : cases) {
        // Each case overwrites the same file, so the text is printed to tell which one was
        // accepted.
        EXPECT_THROW(WhiteCurve::read(folder.write("curve.json", text)), std::runtime_error) << text;
    }
}

}  // namespace
