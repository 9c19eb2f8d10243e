// The sections of the page that show the run itself: the chromaticity plane with the chosen
// frames, the run over time, and the lines under the title.
#pragma once

#include <string>
#include <vector>

#include "html_page.h"
#include "report_writer.h"
#include "run_figures.h"

namespace host::report {

// The map of `names` among `maps`, else the first; null when there is none.
const LikelihoodMap* map_named(const std::vector<LikelihoodMap>& maps, const std::string& names);

PageSection plane_section(const RunFigures& figures);
PageSection time_section(const RunFigures& figures);
// The lines under the title: what was read.
std::string about(const ReportOptions& options, const RunFigures& figures);

}  // namespace host::report
