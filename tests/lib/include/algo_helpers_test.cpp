// Tests of AlgoHelpers::interp, the piecewise-linear curve through knots.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumenta_algo_tools/algo_helpers"

namespace {

using Floats = std::vector<float>;

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Knot i lies at (xp[i], yp[i]). The positions ascend, and equal neighbours form a step.
struct Case {
    Floats xp;
    Floats yp;
    float x;
    float expected;
};

TEST(AlgoHelpersInterp, MapsThroughTheKnots) {
    // Between knots the value is linear: x = 5 gives 1 + 5 * 2 / 10 = 2. Outside them, infinities
    // included, the nearest end value holds. At a doubled knot the later value counts, so x = 1
    // gives 20 and not 10.
    const Case cases[] = {
        {{0, 10}, {1, 3}, 5, 2},
        {{0, 10}, {1, 3}, -1, 1},
        {{0, 10}, {1, 3}, 0, 1},
        {{0, 10}, {1, 3}, 10, 3},
        {{0, 10}, {1, 3}, 20, 3},
        {{0, 10}, {1, 3}, -inf, 1},
        {{0, 10}, {1, 3}, inf, 3},
        {{0, 1, 1, 2}, {0, 10, 20, 30}, 1, 20},
        {{0, 1, 1, 2}, {0, 10, 20, 30}, 0.5f, 5},
        {{0, 1, 1, 2}, {0, 10, 20, 30}, 1.5f, 25},
        {{4}, {7}, -100, 7},
        {{4}, {7}, 4, 7},
        {{4}, {7}, 1e30f, 7},
        {{0, 2, 6}, {10, 0, 4}, 1, 5},
        {{0, 2, 6}, {10, 0, 4}, 2, 0},
        {{0, 2, 6}, {10, 0, 4}, 5, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlgoHelpers::interp(c.x, c.xp, c.yp), c.expected) << "x = " << c.x;
    }
}

TEST(AlgoHelpersInterp, NanPassesThroughForEveryNonEmptyCurve) {
    const Floats curves[] = {{4}, {0, 10}, {0, 1, 1, 2}};
    for (const Floats& xp : curves) {
        // NaN is unequal to itself, so an equality check could not confirm it. The single knot
        // matters too: its constant value must not replace the NaN.
        EXPECT_TRUE(std::isnan(AlgoHelpers::interp(nan, xp, xp))) << xp.size() << " knots";
    }
}

TEST(AlgoHelpersInterp, RefusesEmptyOrMismatchedKnotLists) {
    struct ErrorCase {
        Floats xp;
        Floats yp;
        float x;
        const char* error;
    };
    // A NaN x does not get past the checks of the lists. One empty list beside a filled one is
    // reported as a mismatch, not as empty.
    const ErrorCase cases[] = {
        {{}, {}, 1, "xp and yp vectors must contain elements"},
        {{}, {}, nan, "xp and yp vectors must contain elements"},
        {{1}, {1, 2}, 1, "xp and yp vectors must have the same lengths"},
        {{1, 2}, {1}, nan, "xp and yp vectors must have the same lengths"},
        {{}, {1}, 1, "xp and yp vectors must have the same lengths"},
    };
    for (const ErrorCase& c : cases) {
        try {
            AlgoHelpers::interp(c.x, c.xp, c.yp);
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

// Reference: linear search for the first knot above x.
float naive_interp(float x, const Floats& xp, const Floats& yp) {
    // With both ends handled first, x lies strictly between the outer knots, so the search below
    // stops inside the list with i at least 1.
    if (x <= xp.front()) {
        return yp.front();
    }
    if (x >= xp.back()) {
        return yp.back();
    }
    std::size_t i = 0;
    // Passing equal knots keeps the divisor above zero. For x = 4 in the curve below it stops at i
    // = 7 and returns yp[6] = 7.
    while (xp[i] <= x) {
        ++i;
    }
    return yp[i - 1] + (x - xp[i - 1]) * (yp[i] - yp[i - 1]) / (xp[i] - xp[i - 1]);
}

// Segment widths are powers of two and x steps by 1/4, so every result is exact.
TEST(AlgoHelpersInterp, AgreesWithALinearSearchOverACurveWithSteps) {
    const Floats xp = {0, 1, 1, 2, 4, 4, 4, 8};
    const Floats yp = {0, 10, 20, 30, -2, 6, 7, 15};
    // Starts below the first knot and ends above the last, so both constant ends are compared as
    // well.
    for (float x = -1.0f; x <= 9.0f; x += 0.25f) {
        EXPECT_EQ(AlgoHelpers::interp(x, xp, yp), naive_interp(x, xp, yp)) << "x = " << x;
    }
}

}  // namespace
