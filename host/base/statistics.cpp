// Order statistics of a list of values: percentiles by linear interpolation and the median.
#include "base/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double rank = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    if (below + 1 >= sorted.size()) {
        return sorted.back();
    }
    const double fraction = rank - static_cast<double>(below);
    return sorted[below] + fraction * (sorted[below + 1] - sorted[below]);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return percentile(values, 50.0);
}

}  // namespace host
