// Tests of the summary statistics: every figure of unsorted values, shares under thresholds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "score/score_statistics.h"

namespace {

// Passes small literal lists to host::summarise and compares the figures with ones worked out by
// hand. The three tests stand alone: ten shuffled values, four values against the other threshold
// set, and an empty list.
TEST(Summarise, GivesEveryFigureOfUnsortedValues) {
    // Hand-computed: sorted 0.5 1 1.5 2 2.5 3 3.5 4 9 10; ranks 4.5, 8.1, 8.55.
    const auto summary =
        host::summarise({3.0, 0.5, 10.0, 1.0, 2.0, 9.0, 1.5, 4.0, 2.5, 3.5}, host::degree_thresholds);
    EXPECT_EQ(summary.count, 10u);
    EXPECT_DOUBLE_EQ(summary.median, 2.75);
    EXPECT_DOUBLE_EQ(summary.mean, 3.7);
    // Ranks count from 0 and fractions interpolate: 0.9 * 9 = 8.1 gives 9 + 0.1 * (10 - 9) = 9.1.
    EXPECT_DOUBLE_EQ(summary.p90, 9.1);
    EXPECT_DOUBLE_EQ(summary.p95, 9.55);
    EXPECT_EQ(summary.worst, 10.0);
    // Strictly below: 1.0 is not under 1, 2.0 not under 2, 3.0 not under 3.
    EXPECT_DOUBLE_EQ(summary.share_under[0], 0.1);
    EXPECT_DOUBLE_EQ(summary.share_under[1], 0.3);
    EXPECT_DOUBLE_EQ(summary.share_under[2], 0.5);
}

TEST(Summarise, UsesTheThresholdsItIsGiven) {
    // Shares of 1/4, 2/4 and 3/4 need the first threshold above 5 and at most 15, and the next two
    // one value further up each.
    const auto summary = host::summarise({5.0, 15.0, 25.0, 35.0}, host::mired_thresholds);
    EXPECT_DOUBLE_EQ(summary.share_under[0], 0.25);
    EXPECT_DOUBLE_EQ(summary.share_under[1], 0.5);
    EXPECT_DOUBLE_EQ(summary.share_under[2], 0.75);
}

TEST(Summarise, LeavesEveryFigureUndefinedWithoutValues) {
    const auto summary = host::summarise({}, host::degree_thresholds);
    EXPECT_EQ(summary.count, 0u);
    for (const double figure : {summary.median, summary.mean, summary.p90, summary.p95, summary.worst,
                                summary.share_under[0], summary.share_under[2]}) {
        // NaN is unequal even to itself, so an equality check could not pass here.
        EXPECT_TRUE(std::isnan(figure));
    }
}

}  // namespace
