// The plane along the white-point curve: colour temperature (mired, labelled in kelvin)
// across, the distance from the curve up; light sources as their spread's ellipses,
// estimates, truths and camera whites as points, and the worst misses as lines.
#pragma once

#include <string>

#include "run_figures.h"

namespace host::report {

// Lines of the largest errors drawn from their truth to their estimate.
constexpr std::size_t worst_misses_drawn = 12;

// The figure; figures.curve needs at least two knots.
std::string curve_figure(const RunFigures& figures);

}  // namespace host::report
