// Summary statistics of per-line errors: count, median, mean, percentiles, worst, shares under thresholds.
#include "score/score_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/statistics.h"

namespace host {

namespace {

// Reduces a list of errors to a fixed set of figures, sorting its own copy once so that the
// percentiles, the worst value and the threshold shares can be read from the order. An empty list
// gives NaN figures with a count of 0.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Summary summarise(std::vector<double> values, const Thresholds& thresholds) {
    Summary summary;
    summary.count = values.size();
    if (values.empty()) {
        summary.median = summary.mean = summary.p90 = summary.p95 = summary.worst = not_a_number;
        summary.share_under.fill(not_a_number);
        return summary;
    }
    // A NaN among the values would break the ordering that sort and lower_bound rely on.
    std::sort(values.begin(), values.end());
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    const auto count = static_cast<double>(values.size());
    summary.mean = sum / count;
    summary.median = percentile(values, 50.0);
    summary.p90 = percentile(values, 90.0);
    summary.p95 = percentile(values, 95.0);
    summary.worst = values.back();
    for (std::size_t i = 0; i < thresholds.size(); ++i) {
        // lower_bound stops at the first value not below the threshold, so its position is the
        // number strictly below: 0.5, 1.0, 2.5 give 1, 2 and 3 for thresholds 1, 2 and 3, hence
        // shares 1/3, 2/3 and 1.
        const auto under = std::lower_bound(values.begin(), values.end(), thresholds[i]) - values.begin();
        summary.share_under[i] = static_cast<double>(under) / count;
    }
    return summary;
}

}  // namespace host
