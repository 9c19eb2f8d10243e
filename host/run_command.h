// The "run" command: builds a pipeline from its JSON file and drives it cycle by cycle.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace host {

struct RunOptions {
    std::filesystem::path pipeline_file;      // the pipeline's JSON file
    std::string frames;                       // recorded cycles: a path, "-" for standard input, "" for the source
    std::string out = "-";                    // output lines: a path or "-" for standard output
    std::filesystem::path pstore = "pstore";  // directory of the persistent store
    bool debug_data = true;                   // initial value of DebugData::enabled
    int log_level = 2;                        // highest level printed on standard error
    std::string record;                       // where to record the fed cycles; "" for nowhere
    bool temporary_pstore = false;            // a fresh store in a temporary folder instead of `pstore`
    bool strict = false;                      // configuration keys a block does not read are errors
    bool stills = false;                      // judge every labelled line on its own
    std::string report;                       // the HTML report written after the run; "" for none
};

// The exit statuses of a run.
constexpr int exit_success = 0;        // every cycle ran without an error
constexpr int exit_failure = 1;        // not built, a malformed frame line, or a block operation failed
constexpr int exit_output_closed = 141;  // standard output's reader went away (128 + SIGPIPE)

// Runs the pipeline; diagnostics go to `diagnostics`. Returns the exit status: one of the
// above, or 128 + the signal number when SIGINT or SIGTERM ended the run after a cycle.
int run_pipeline(const RunOptions& options, std::ostream& diagnostics);

}  // namespace host
