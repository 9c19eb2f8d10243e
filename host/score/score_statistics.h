// Summary statistics of per-line errors: count, median, mean, percentiles, worst, shares under thresholds.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace host {

// Shares are reported for three thresholds per measure.
using Thresholds = std::array<double, 3>;
constexpr Thresholds degree_thresholds{1.0, 2.0, 3.0};   // angular error, degrees
constexpr Thresholds mired_thresholds{10.0, 20.0, 30.0}; // colour temperature error, mired

struct Summary {
    std::size_t count = 0;
    // All NaN when count is 0.
    double median = 0.0;
    double mean = 0.0;
    double p90 = 0.0;
    double p95 = 0.0;
    double worst = 0.0;
    // Share (0..1) of the values strictly below each threshold; NaN when count is 0.
    std::array<double, 3> share_under{};
};

// The summary of `values` (any order; NaN values are not allowed).
Summary summarise(std::vector<double> values, const Thresholds& thresholds);

}  // namespace host
