// Order statistics of a list of values: percentiles by linear interpolation and the median.
#pragma once

#include <vector>

namespace host {

// The `p`-th percentile (0..100) of ascending `sorted` values, interpolated linearly between
// the order statistics at rank p/100 * (n - 1) (so the median of an even count is the mean
// of the middle two, p100 the largest). NaN for an empty list.
double percentile(const std::vector<double>& sorted, double p);

// The median of `values` in any order: percentile 50 of them sorted; NaN for an empty list.
double median(std::vector<double> values);

}  // namespace host
