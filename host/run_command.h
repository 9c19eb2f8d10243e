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
    bool stills = false;                      // judge every labelled line on its own
};

// Runs the pipeline; diagnostics go to `diagnostics`. Returns the exit status: 0 on
// success; 1 when the pipeline cannot be built or when a frame line was malformed.
int run_pipeline(const RunOptions& options, std::ostream& diagnostics);

}  // namespace host
