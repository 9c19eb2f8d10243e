// The "run" command: builds a pipeline from its JSON file and drives it cycle by cycle.
#pragma once

#include <ostream>

#include "run/run_options.h"

namespace host {

// The exit statuses of a run.
constexpr int exit_success = 0;        // every cycle ran without an error
constexpr int exit_failure = 1;        // not built, a malformed frame line, or a block operation failed
constexpr int exit_output_closed = 141;  // standard output's reader went away (128 + SIGPIPE)

// Runs the pipeline; diagnostics go to `diagnostics`. Returns the exit status: one of the
// above, or 128 + the signal number when SIGINT or SIGTERM ended the run after a cycle.
// Throws for a run that cannot start or go on (an unreadable pipeline file, colliding paths,
// a plug-in that does not load, an output that cannot be written), which main reports.
int run_pipeline(const RunOptions& options, std::ostream& diagnostics);

}  // namespace host
