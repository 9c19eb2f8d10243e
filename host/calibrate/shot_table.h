// The terminal table of calibrate: each shot's distance from the fitted curve.
#pragma once

#include <ostream>
#include <vector>

#include "calibrate/curve_fit.h"

namespace host::calibrate {

// The distance of a shot from the curve at its temperature, in the R/G, B/G plane.
double distance_from_curve(const Shot& shot, const ShotDistance& distance);
// The same from the curve fitted without it (ShotDistance::held_out_r, held_out_b).
double held_out_distance(const ShotDistance& distance);

// One row per shot in the order given, outliers marked, then a line on the outliers.
void print_shot_table(const std::vector<Shot>& shots, const CurveFit& fit, std::ostream& out);

}  // namespace host::calibrate
