// The summary: the run's scores per group, as score computes them, in a chart and a table.
#pragma once

#include <string>

#include "html_page.h"
#include "score/run_score.h"

namespace host::report {

// The section: a chart of median and 95th percentile per row (with the camera's baseline
// when there is one) and a table of every figure per measure, as score prints them.
PageSection summary_section(const RunScore& score);

}  // namespace host::report
