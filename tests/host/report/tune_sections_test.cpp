// Tests of the tune's sections: bars per held-out group and sources against colour temperature.
#include "report/tune_sections.h"

#include <gtest/gtest.h>

namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

host::Summary summary(double median, double p95) {
    host::Summary s;
    s.count = 10;
    s.median = median;
    s.p95 = p95;
    return s;
}

TEST(TuneSections, DrawsBothSectionsWithABarPerGroupAndRunAndAPointPerSource) {
    host::report::TuneReport tune;
    tune.held_out_key = "group";
    tune.groups = {{"g01", summary(3.0, 6.0), summary(2.0, 5.0)}, {"g06", summary(2.5, 4.0), host::Summary{}}};
    tune.sources = {{"D65", "outdoor", 6500, 1.0, 0.8, 0.02, 0.025}, {"3000K", "indoor", 3000, 1.0, 1.2, 0.02, 0.015}};
    const std::string html = host::report::tune_sections(tune);
    EXPECT_NE(html.find("<section id=\"tune-errors\">"), std::string::npos);
    EXPECT_NE(html.find("<section id=\"tune-sources\">"), std::string::npos);
    EXPECT_EQ(count_of(html, "class=\"figure tune\""), 2u);
    // A bar and its whisker per group with lines; g06 has none after.
    EXPECT_EQ(count_of(html, "<line class=\"whisker before\""), 2u);
    EXPECT_EQ(count_of(html, "<line class=\"whisker after\""), 1u);
    EXPECT_NE(html.find("<title>g01 after: median 2°, p95 5°, 10 lines</title>"), std::string::npos);
    // Two panels (weight, spread), each with a point per source.
    EXPECT_EQ(count_of(html, "class=\"after tuned-source outdoor\""), 2u);
    EXPECT_EQ(count_of(html, "class=\"after tuned-source indoor\""), 2u);
    EXPECT_NE(html.find("D65 (outdoor, 6500 K): weight 1 to 0.8"), std::string::npos);
    EXPECT_NE(html.find("3000K (indoor, 3000 K): spread (std) 0.02 to 0.015"), std::string::npos);
}

// The colour temperature axis runs from the coolest to the warmest source with 3 % margins:
// 3000 K sits at 70 + 0.03 / 1.06 * 820 pixels.
TEST(TuneSections, PlacesSourcesByColourTemperature) {
    host::report::TuneReport tune;
    tune.held_out_key = "sensor";
    tune.sources = {{"D65", "outdoor", 6500, 1, 1, 0.02, 0.02}, {"3000K", "indoor", 3000, 1, 1, 0.02, 0.02}};
    const std::string html = host::report::tune_sections(tune);
    EXPECT_NE(html.find("<circle class=\"after tuned-source indoor\" cx=\"93.2\""), std::string::npos);
    EXPECT_NE(html.find("<circle class=\"after tuned-source outdoor\" cx=\"866.8\""), std::string::npos);
}

}  // namespace
