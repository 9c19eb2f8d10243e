// The section of a run of stills, instead of the run over time: each still's error, sorted,
// and against the scene's colour temperature and light level when the lines carry them.
#pragma once

#include <vector>

#include "html_page.h"
#include "run_figures.h"
#include "score/scored_line.h"

namespace host::report {

PageSection stills_section(const std::vector<ScoredLine>& lines, const std::vector<CycleRecord>& cycles);

}  // namespace host::report
