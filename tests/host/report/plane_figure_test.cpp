// Tests of the chromaticity plane's geometry: where sources, trail and blocks land in pixels.
#include "report/plane_figure.h"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

namespace {

using host::report::CycleRecord;
using host::report::PlaneRange;
using host::report::RunFigures;

// The attribute values of every element of `tag` with `css_class` among its classes.
std::vector<std::map<std::string, std::string>> elements(const std::string& svg, const std::string& tag,
                                                         const std::string& css_class) {
    std::vector<std::map<std::string, std::string>> found;
    // The whitespace after the tag keeps a longer tag name with the same beginning from matching.
    // The element ends at the first closing bracket, so attribute values must not contain one.
    const std::regex element("<" + tag + "\\s([^>]*)>");
    const std::regex attribute("([a-z-]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        std::map<std::string, std::string> values;
        // The inner iterator keeps pointing into this string, so it needs a named copy that
        // outlives the loop; a temporary would leave it dangling.
        const std::string text = (*it)[1];
        for (auto a = std::sregex_iterator(text.begin(), text.end(), attribute); a != std::sregex_iterator(); ++a) {
            values[(*a)[1]] = (*a)[2];
        }
        // Spaces on both sides make the search match whole class names: "curve" is found in "curve
        // extrapolated", but "source" is not found in a longer name that contains it. An element
        // without a class gets an empty entry here and does not match.
        const std::string classes = " " + values["class"] + " ";
        if (classes.find(" " + css_class + " ") != std::string::npos) {
            found.push_back(values);
        }
    }
    return found;
}

// The plot area is 540 x 540 pixels from (64, 12); r grows rightwards, b upwards.
TEST(PlaneFigure, ALightSourceLandsAtItsPixel) {
    RunFigures figures;
    figures.sources = {{"D65", "outdoor", {128.0, 150.0}, 0.02, 1.0}, {"3000K", "indoor", {175.0, 100.0}, 0.02, 1.0}};
    // Both axes span 100 units over 540 pixels, which makes 5.4 pixels a unit.
    const PlaneRange range{100.0, 200.0, 50.0, 150.0};
    const std::string svg = host::report::plane_figure(figures, range);
    const auto sources = elements(svg, "circle", "source");
    ASSERT_EQ(sources.size(), 2u);
    // (128 - 100) / 100 * 540 + 64 = 215.2; 552 - (150 - 50) / 100 * 540 = 12.
    EXPECT_EQ(sources[0].at("cx"), "215.2");
    EXPECT_EQ(sources[0].at("cy"), "12");
    EXPECT_EQ(sources[0].at("data-name"), "D65");
    EXPECT_EQ(sources[0].at("class"), "source outdoor");
    // (175 - 100) * 5.4 + 64 = 469; 552 - 50 * 5.4 = 282.
    EXPECT_EQ(sources[1].at("cx"), "469");
    EXPECT_EQ(sources[1].at("cy"), "282");
    EXPECT_EQ(sources[1].at("class"), "source indoor");
    // Besides its circle, each source has one polygon for its spread.
    EXPECT_EQ(elements(svg, "polygon", "spread").size(), 2u);
}

TEST(PlaneFigure, TrailDrawsEveryCycleWithAnEstimateUpToItsLimit) {
    const struct {
        // The counts cover an empty trail, a single point, the limit itself and a run far beyond
        // it, where the points drawn stay at the limit.
        std::size_t cycles;
        std::size_t drawn;
    } cases[] = {{0, 0},
                 {1, 1},
                 {360, 360},
                 {host::report::max_trail_points, host::report::max_trail_points},
                 {10000, host::report::max_trail_points}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycles);
        RunFigures figures;
        for (std::size_t i = 0; i < c.cycles; ++i) {
            CycleRecord record;
            record.cycle = i;
            // r cycles through 150 to 156, so neighbouring points differ and all of them stay
            // inside the range drawn below.
            record.estimate = host::report::Point{150.0 + static_cast<double>(i % 7), 150.0};
            figures.cycles.push_back(record);
            figures.cycles.push_back(CycleRecord{});  // a cycle without an estimate is not drawn
        }
        const std::string svg = host::report::plane_figure(figures, {100, 200, 100, 200});
        EXPECT_EQ(elements(svg, "circle", "trail-point").size(), c.drawn);
        // The figure also states the number of points as an attribute, which has to agree with the
        // circles really drawn.
        EXPECT_NE(svg.find("data-drawn-cycles=\"" + std::to_string(c.drawn) + "\""), std::string::npos);
    }
}

TEST(PlaneFigure, RangeIsSquareAndHoldsSourcesWithTheirSpreadWithinTheScale) {
    RunFigures figures;
    // A spread of 0.02 is 10.24 on the 512 scale, so the range has to reach below r = 89.76 for
    // "a" and above b = 210.24.
    figures.sources = {{"a", "outdoor", {100.0, 200.0}, 0.02, 1.0}, {"b", "outdoor", {150.0, 150.0}, 0.02, 1.0}};
    const PlaneRange range = host::report::plane_range(figures);
    // Equal spans on a square plot area give r and b the same scale, so distances compare in every
    // direction.
    EXPECT_DOUBLE_EQ(range.r_hi - range.r_lo, range.b_hi - range.b_lo);
    EXPECT_LT(range.r_lo, 100.0 - 512 * 0.02);
    EXPECT_GT(range.b_hi, 200.0 + 512 * 0.02);
    // With its spread this source reaches r = 515.24 and b = -5.24, both outside the scale, so the
    // range has to be cut off at 512 and 0.
    figures.sources.push_back({"c", "outdoor", {505.0, 5.0}, 0.02, 1.0});
    const PlaneRange wide = host::report::plane_range(figures);
    EXPECT_GE(wide.r_lo, 0.0);
    EXPECT_LE(wide.r_hi, 512.0);
    EXPECT_GE(wide.b_lo, 0.0);
}

TEST(PlaneFigure, FrameBlocksAreSizedByPixelsAndColouredByLikelihood) {
    host::report::FrameView frame;
    frame.cycle = 12;
    // The last block has no likelihood at all, which is kept apart from a likelihood of 0.0: one
    // is drawn grey, the other at the light end of the colours.
    frame.blocks = {{{150, 150}, 1024, 0.8}, {{160, 140}, 256, 0.0}, {{170, 130}, 1024, std::nullopt}};
    frame.estimate = host::report::Point{155, 145};
    const std::string svg = host::report::frame_figure(frame, nullptr, {100, 200, 100, 200});
    const auto blocks = elements(svg, "circle", "block");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].at("r"), "4.5");         // the most pixels
    // The radius fits 1.1 + 3.4 * sqrt(count / largest count): 256 of 1024 pixels gives 1.1 + 3.4
    // * 0.5 = 2.8, and the largest count gives 4.5.
    EXPECT_EQ(blocks[1].at("r"), "2.8");         // a quarter of them: half the extra radius
    // A likelihood of 0.8 already gets the darkest colour because it is the largest in this frame.
    EXPECT_EQ(blocks[0].at("fill"), "#780a1e");  // the most likely: the dark end
    EXPECT_EQ(blocks[1].at("fill"), "#fff7dc");  // unlikely: the light end
    EXPECT_EQ(blocks[2].at("fill"), "#bbbbbb");  // not known
    EXPECT_EQ(elements(svg, "circle", "estimate").size(), 1u);
    EXPECT_NE(svg.find("id=\"frame-12\""), std::string::npos);
}

}  // namespace

namespace {

// The calibration's plane: the measured curve and each extrapolated end as lines of their own
// that join, outliers marked, the extrapolated key only when there is an extrapolation.
TEST(CalibrationFigure, DrawsTheCurvesEndsApartAndMarksTheOutliers) {
    host::report::CalibrationPlane plane;
    plane.curve = {{2500, {200.0, 90.0}}, {3000, {190.0, 100.0}}, {4000, {180.0, 110.0}}, {5000, {170.0, 120.0}},
                   {6000, {160.0, 130.0}}};
    // One flag for each knot of the curve, in the same order; here the first and the last knot are
    // extrapolated.
    plane.curve_extrapolated = {true, false, false, false, true};
    plane.shots = {{{190.0, 100.0}, "a.jsonl:1: 3000 K", false}, {{150.0, 140.0}, "a.jsonl:2: <8000 K>", true}};
    plane.sources = {{"D65", "outdoor", {165.0, 125.0}, 0.02, 1.0}};
    const std::string svg = host::report::calibration_figure(plane);
    const auto measured = elements(svg, "polyline", "curve");
    // The lines are 2500 to 3000, 3000 to 5000 and 5000 to 6000. The knots at 3000 and 5000 appear
    // in two lines each, which is what leaves no gap between them.
    ASSERT_EQ(measured.size(), 3u);  // the extrapolated ones carry "curve" too
    std::size_t extrapolated = 0;
    for (const auto& line : measured) {
        // Each point is written as "x,y", so the number of commas is the number of points: two for
        // an extrapolated end, three for the measured part.
        const std::size_t points = std::count(line.at("points").begin(), line.at("points").end(), ',');
        const bool end = (" " + line.at("class") + " ").find(" extrapolated ") != std::string::npos;
        EXPECT_EQ(points, end ? 2u : 3u) << line.at("points");
        extrapolated += end ? 1 : 0;
    }
    EXPECT_EQ(extrapolated, 2u);
    EXPECT_EQ(elements(svg, "path", "outlier").size(), 1u);
    // An outlier is still a shot and carries both classes, so it is counted here as well.
    EXPECT_EQ(elements(svg, "path", "shot").size(), 2u);
    // Labels come from outside the figure, so their angle brackets have to be escaped or they
    // would break the SVG.
    EXPECT_NE(svg.find("a.jsonl:2: &lt;8000 K&gt;"), std::string::npos);
    EXPECT_NE(svg.find("key-extrapolated"), std::string::npos);
    EXPECT_EQ(elements(svg, "circle", "source").size(), 1u);

    // Without extrapolated knots the whole curve is a single line and the key entry disappears.
    plane.curve_extrapolated.assign(plane.curve.size(), false);
    const std::string measured_only = host::report::calibration_figure(plane);
    EXPECT_EQ(elements(measured_only, "polyline", "curve").size(), 1u);
    EXPECT_EQ(measured_only.find("key-extrapolated"), std::string::npos);
}

}  // namespace
