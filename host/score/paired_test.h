// The Wilcoxon signed-rank test of paired errors of two runs: is one run's error smaller?
#pragma once

#include <cstddef>
#include <vector>

namespace host {

struct PairedTest {
    std::size_t pairs = 0;     // pairs given
    std::size_t a_better = 0;  // pairs where a's error is the smaller one
    std::size_t b_better = 0;  // pairs where b's error is the smaller one
    std::size_t ties = 0;      // pairs of equal errors; they do not enter the test
    double median_difference = 0.0;  // median of b - a over all pairs; NaN without pairs
    // Two-sided probability of a rank sum at least this far from its mean if neither run were
    // better; 1 when no pair differs. Exact for up to `exact_limit` differing pairs, else the
    // normal approximation with tie and continuity corrections.
    double p_value = 1.0;
};

constexpr std::size_t exact_test_limit = 300;

// `a[i]` and `b[i]` are the errors of the two runs on the same line. Throws
// std::invalid_argument when the lists differ in length.
PairedTest wilcoxon_signed_rank(const std::vector<double>& a, const std::vector<double>& b,
                                std::size_t exact_limit = exact_test_limit);

}  // namespace host
