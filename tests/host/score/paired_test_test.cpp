// Tests of the Wilcoxon signed-rank test against hand-counted distributions.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "score/paired_test.h"

namespace {

std::vector<double> zeros(std::size_t n) { return std::vector<double>(n, 0.0); }

TEST(WilcoxonSignedRank, GivesTheExactTwoSidedProbability) {
    const struct {
        std::vector<double> differences;  // b - a
        double p_value;
    } cases[] = {
        // All five positive: only 1 of 32 sign patterns reaches the rank sum 15, one 0.
        {{1, 2, 3, 4, 5}, 2.0 / 32.0},
        {{-1, -2, -3, -4, -5}, 2.0 / 32.0},
        // Positive ranks 1, 3, 5: W+ = 9; 13 of 32 patterns reach 9 or more.
        {{1, -2, 3, -4, 5}, 26.0 / 32.0},
        // Ties: ranks 1.5, 1.5, 3; W+ = 4.5; patterns reaching it or more:
        // {1.5, 3}, {1.5', 3}, {1.5, 1.5', 3}: 3 of 8.
        {{-0.5, 0.5, 1.0}, 6.0 / 8.0},
        // W+ = 3, the mean: nothing speaks for either run.
        {{0.5, 0.5, -1.0}, 1.0},
        {{2.0}, 1.0},
    };
    for (const auto& c : cases) {
        const auto test = host::wilcoxon_signed_rank(zeros(c.differences.size()), c.differences);
        EXPECT_NEAR(test.p_value, c.p_value, 1e-12);
    }
}

TEST(WilcoxonSignedRank, CountsWinsAndLeavesTiesOut) {
    const std::vector<double> a = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    const std::vector<double> b = {2.0, 2.0, 4.0, 5.0, 6.0, 7.0, 6.0};
    const auto test = host::wilcoxon_signed_rank(a, b);
    EXPECT_EQ(test.pairs, 7u);
    EXPECT_EQ(test.ties, 1u);
    EXPECT_EQ(test.a_better, 5u);
    EXPECT_EQ(test.b_better, 1u);
    EXPECT_DOUBLE_EQ(test.median_difference, 1.0);
    // Six differences all of size 1: one rank 3.5 each, W+ = 17.5; 7 of 64 patterns reach it.
    EXPECT_NEAR(test.p_value, 14.0 / 64.0, 1e-12);
}

TEST(WilcoxonSignedRank, IsOneWhenNothingDiffers) {
    const auto test = host::wilcoxon_signed_rank({1.0, 2.0}, {1.0, 2.0});
    EXPECT_EQ(test.ties, 2u);
    EXPECT_EQ(test.p_value, 1.0);
    EXPECT_TRUE(std::isnan(host::wilcoxon_signed_rank({}, {}).median_difference));
}

// At the size where the test switches, the normal approximation must give nearly what the
// exact distribution gives for the same differences, ties included.
TEST(WilcoxonSignedRank, NormalApproximationAgreesWithTheExactTestAtTheLimit) {
    std::vector<double> differences;
    for (std::size_t i = 1; i <= host::exact_test_limit; ++i) {
        const auto size = static_cast<double>(i / 2);
        differences.push_back(i % 5 < 3 ? size : -size - 0.5);
    }
    const auto a = zeros(differences.size());
    const double exact = host::wilcoxon_signed_rank(a, differences).p_value;
    const double approximate = host::wilcoxon_signed_rank(a, differences, 0).p_value;
    EXPECT_GT(exact, 1e-4);
    EXPECT_LT(exact, 0.5);
    EXPECT_NEAR(approximate, exact, 0.05 * exact);
}

TEST(WilcoxonSignedRank, RefusesListsOfDifferentLengths) {
    EXPECT_THROW(host::wilcoxon_signed_rank({1.0}, {1.0, 2.0}), std::invalid_argument);
}

}  // namespace
