// The run over time: gains, red and blue balance, angular error and mode against the cycle,
// with reconfigurations, errors and overlay texts marked.
#pragma once

#include <string>
#include <vector>

#include "run_figures.h"

namespace host::report {

// One SVG of stacked panels sharing the cycle axis. Long runs are drawn as the smallest and
// largest value of each pixel column, so no spike is lost.
std::string time_figure(const std::vector<CycleRecord>& cycles);

}  // namespace host::report
