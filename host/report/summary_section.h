// The summary: the run's scores per group, as score computes them, in a chart and a table.
#pragma once

#include <string>

#include "score/run_score.h"

namespace host::report {

// The section: a chart of median and 95th percentile per row (with the camera's baseline
// when there is one) and the table of every figure.
std::string summary_section(const RunScore& score);

}  // namespace host::report
