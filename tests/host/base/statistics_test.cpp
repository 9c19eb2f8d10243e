// Tests of the order statistics: percentiles by linear interpolation, the median of unsorted values.
#include "base/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks percentile on sorted values and median on unsorted ones, including a single value and
// none. For p = 90 over four values the position is 0.9 * 3 = 2.7, so the result lies 0.7 of the
// way from 4 to 8, which is 6.8.
TEST(Percentile, InterpolatesBetweenTheOrderStatistics) {
    const std::vector<double> sorted = {1.0, 2.0, 4.0, 8.0};
    const struct {
        double p;
        double expected;
    } cases[] = {{0.0, 1.0}, {50.0, 3.0}, {90.0, 6.8}, {95.0, 7.4}, {100.0, 8.0}, {25.0, 1.75}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(host::percentile(sorted, c.p), c.expected) << c.p;
    }
    EXPECT_EQ(host::percentile({5.0}, 90.0), 5.0);
    // NaN is unequal even to itself, so isnan is needed here.
    EXPECT_TRUE(std::isnan(host::percentile({}, 50.0)));
}

TEST(Median, IsTheMiddleOfUnsortedValuesOrTheMeanOfTheMiddleTwo) {
    EXPECT_EQ(host::median({9.0, 1.0, 5.0}), 5.0);
    // Sorted, these are 1, 2, 4, 8, and the middle two average to 3.
    EXPECT_EQ(host::median({8.0, 1.0, 4.0, 2.0}), 3.0);
    EXPECT_EQ(host::median({-2.5}), -2.5);
    EXPECT_TRUE(std::isnan(host::median({})));
}

}  // namespace
