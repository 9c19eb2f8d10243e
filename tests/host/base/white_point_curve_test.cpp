// Tests of the white-point curve: interpolation in temperature, clamping, offsets across it, its file.
#include "base/white_point_curve.h"

#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "block_harness.h"

namespace {

using host::Chromaticity;
using host::WhitePointCurve;

// Checks a white-point curve both as an object built from knots and as one read from JSON text.
// The object tests compare at() and across() with values worked out from the knots, in
// chromaticities where R, G and B sum to 1. The file tests write a text, pass its path to
// read_white_point_curve() and look at white_at(), which keeps G at 1. Bad knots have to throw
// std::invalid_argument from the constructor, whereas a bad file has to throw std::runtime_error
// with its path in front.
WhitePointCurve two_knots() { return WhitePointCurve({3000.0, 6000.0}, {0.8, 0.4}, {0.3, 0.7}); }

struct Uv {
    double u;
    double v;
};
// Since r + g + b is 1, v falls as green rises. The constant 1/3 only shifts the origin and
// cancels in the differences taken by the offset test.
Uv uv(const Chromaticity& c) { return {c.r - c.b, 2.0 * (c.r + c.b) - 1.0 / 3.0}; }

TEST(WhitePointCurve, InterpolatesTheRatiosLinearlyInTemperatureAndClampsAtTheEnds) {
    const WhitePointCurve curve = two_knots();
    const struct {
        double ct;
        double r_over_g;
        double b_over_g;
    } cases[] = {{3000.0, 0.8, 0.3}, {4500.0, 0.6, 0.5}, {5250.0, 0.5, 0.6}, {2000.0, 0.8, 0.3}, {9000.0, 0.4, 0.7}};
    for (const auto& test : cases) {
        const Chromaticity at = curve.at(test.ct);
        // G counts as 1 in the ratios, so this sum turns them into chromaticities: at 4500 K r is
        // 0.6 / 2.1 = 0.2857 and b is 0.5 / 2.1 = 0.2381.
        const double sum = test.r_over_g + 1.0 + test.b_over_g;
        EXPECT_NEAR(at.r, test.r_over_g / sum, 1e-12) << test.ct;
        EXPECT_NEAR(at.b, test.b_over_g / sum, 1e-12) << test.ct;
    }
}

TEST(WhitePointCurve, ExtrapolatedEndsGoOnAlongTheEndSegmentsLinearlyInMired) {
    // Knots at 200, 250 and 400 mired; 20 mired past each end along its own segment.
    const WhitePointCurve curve({2500.0, 4000.0, 5000.0}, {0.9, 0.6, 0.5}, {0.2, 0.5, 0.6});
    // At 420 mired the warm segment, 150 mired wide, goes on to 0.9 + 0.04 = 0.94 and 0.2 - 0.04 =
    // 0.16. The 300 mired row lies between knots and stays linear in kelvin even in this mode:
    // 3333.3 K gives R/G 0.7333, where a line in mired would give 0.7.
    const struct {
        double mired;
        double r_over_g;
        double b_over_g;
    } cases[] = {{420.0, 0.9 + 0.3 * 20.0 / 150.0, 0.2 - 0.3 * 20.0 / 150.0},
                 {180.0, 0.5 - 0.1 * 20.0 / 50.0, 0.6 + 0.1 * 20.0 / 50.0},
                 {300.0, 0.6 + 0.3 * (4000.0 - 1e6 / 300.0) / 1500.0, 0.5 - 0.3 * (4000.0 - 1e6 / 300.0) / 1500.0}};
    for (const auto& test : cases) {
        const Chromaticity at = curve.at(1e6 / test.mired, WhitePointCurve::Ends::extrapolated);
        const double sum = test.r_over_g + 1.0 + test.b_over_g;
        EXPECT_NEAR(at.r, test.r_over_g / sum, 1e-12) << test.mired;
        EXPECT_NEAR(at.b, test.b_over_g / sum, 1e-12) << test.mired;
    }
    // Clamped stays the default, and a curve extrapolated out of the positive ratios is refused.
    EXPECT_EQ(curve.at(2000.0).r, curve.at(2500.0).r);
    // 1000 K is 1000 mired, 600 past the warm knot, so B/G would be 0.2 - 0.3 * 600 / 150 = -1.
    EXPECT_THROW(curve.at(1000.0, WhitePointCurve::Ends::extrapolated), std::invalid_argument);
}

TEST(WhitePointCurve, AnOffsetMovesAcrossTheCurveByItsLengthTowardsGreen) {
    const WhitePointCurve curve = two_knots();
    const Uv centre = uv(curve.at(4500.0));
    // A second point on the curve gives its direction. Both knots have ratios summing to 1.1, so r
    // + b is constant and the curve runs level in v: an offset of 0.004 shows up as dv = -0.004
    // with du near 0.
    const Uv along = uv(curve.at(4600.0));
    for (const double offset : {0.004, -0.004}) {
        const Uv moved = uv(curve.across(4500.0, offset));
        const double du = moved.u - centre.u;
        const double dv = moved.v - centre.v;
        EXPECT_NEAR(std::hypot(du, dv), std::abs(offset), 1e-12);
        // Perpendicular to the curve, and a positive offset lowers r + b (more green).
        EXPECT_NEAR(du * (along.u - centre.u) + dv * (along.v - centre.v), 0.0, 1e-12);
        EXPECT_EQ(dv < 0.0, offset > 0.0) << offset;
    }
    // A zero offset must return the curve point exactly, with no rounding from the move, hence
    // EXPECT_EQ.
    const Chromaticity unmoved = curve.across(4500.0, 0.0);
    EXPECT_EQ(unmoved.r, curve.at(4500.0).r);
    EXPECT_EQ(unmoved.b, curve.at(4500.0).b);
}

TEST(WhitePointCurve, RefusesCurvesThatAreNotOneAscendingPositiveLine) {
    // Each row breaks one rule: a single knot, lists of unequal length, descending temperatures, a
    // repeated temperature, a negative ratio, a NaN ratio.
    const struct {
        std::vector<double> ct;
        std::vector<double> r_over_g;
        std::vector<double> b_over_g;
    } cases[] = {
        {{3000.0}, {0.8}, {0.3}},
        {{3000.0, 6000.0}, {0.8}, {0.3, 0.7}},
        {{6000.0, 3000.0}, {0.8, 0.4}, {0.3, 0.7}},
        {{3000.0, 3000.0}, {0.8, 0.4}, {0.3, 0.7}},
        {{3000.0, 6000.0}, {0.8, -0.4}, {0.3, 0.7}},
        {{3000.0, 6000.0}, {0.8, 0.4}, {0.3, NAN}},
    };
    for (const auto& test : cases) {
        EXPECT_THROW(WhitePointCurve(test.ct, test.r_over_g, test.b_over_g), std::invalid_argument);
    }
}

// A curve file of `text` in a folder of its own.
class CurveFile {
public:
    std::string write(const std::string& text) const {
        const std::string file = (folder_.path() / "curve.json").string();
        // The temporary stream is flushed and closed at the end of this statement, so a reader
        // given the returned path sees the whole text. Each call overwrites the text of the call
        // before.
        std::ofstream(file) << text;
        return file;
    }

private:
    lumenta_test::TempDir folder_;
};

TEST(WhitePointCurveFile, IsLinearBetweenKnotsAndFlatBeyondThem) {
    const CurveFile file;
    const WhitePointCurve c = host::read_white_point_curve(file.write(R"({"ct": [2000, 3000, 6000],
        "r_over_g": [1.0, 0.8, 0.5], "b_over_g": [0.3, 0.4, 0.7]})"));
    const std::pair<double, std::array<double, 3>> cases[] = {
        {1000.0, {1.0, 1.0, 0.3}}, {2000.0, {1.0, 1.0, 0.3}}, {2500.0, {0.9, 1.0, 0.35}},
        {4500.0, {0.65, 1.0, 0.55}}, {6000.0, {0.5, 1.0, 0.7}}, {9000.0, {0.5, 1.0, 0.7}},
    };
    for (const auto& [kelvin, white] : cases) {
        const auto got = c.white_at(kelvin);
        EXPECT_NEAR(got[0], white[0], 1e-12) << kelvin;
        // G is the reference of the ratios and must be exactly 1, interpolated or clamped.
        EXPECT_EQ(got[1], 1.0);
        EXPECT_NEAR(got[2], white[2], 1e-12) << kelvin;
    }
    EXPECT_EQ(c.ct(), (std::vector<double>{2000.0, 3000.0, 6000.0}));
}

// One set of rules for every command: what one refuses, all refuse, with the file named.
TEST(WhitePointCurveFile, RefusesMalformedCurvesNamingTheFile) {
    const CurveFile file;
    // One knot over the limit. The numbers 1, 2, 3 and so on are ascending and positive, so the
    // same list serves as temperatures and ratios and only its length can be refused.
    const std::string too_many = [] {
        std::string list;
        for (std::size_t i = 1; i <= host::max_white_point_knots + 1; ++i) {
            list += (i > 1 ? "," : "") + std::to_string(i);
        }
        return R"({"ct": [)" + list + R"(], "r_over_g": [)" + list + R"(], "b_over_g": [)" + list + "]}";
    }();
    const std::string cases[] = {
        "[]",
        "{",
        R"({"ct": [3000], "r_over_g": [1], "b_over_g": [1]})",
        R"({"ct": [3000, 2000], "r_over_g": [1, 1], "b_over_g": [1, 1]})",
        R"({"ct": [2000, 2000], "r_over_g": [1, 1], "b_over_g": [1, 1]})",
        R"({"ct": [2000, 3000], "r_over_g": [1, 1, 1], "b_over_g": [1, 1]})",
        R"({"ct": [2000, 3000], "r_over_g": [1, 0], "b_over_g": [1, 1]})",
        R"({"ct": [2000, 3000], "r_over_g": [1, "1"], "b_over_g": [1, 1]})",
        R"({"ct": [2000, 3000], "b_over_g": [1, 1]})",
        too_many,
    };
    for (const std::string& text : cases) {
        const std::string path = file.write(text);
        try {
            host::read_white_point_curve(path);
            ADD_FAILURE() << "accepted " << text.substr(0, 80);
        } catch (const std::runtime_error& error) {
            // rfind with position 0 matches only at the start, so the message has to begin with
            // the path. An std::invalid_argument would not be caught here, as it is no
            // std::runtime_error.
            EXPECT_EQ(std::string(error.what()).rfind(path + ": ", 0), 0u) << error.what();
        }
    }
    EXPECT_THROW(host::read_white_point_curve(file.write("") + ".missing"), std::runtime_error);
}

}  // namespace
