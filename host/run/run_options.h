// The settings of one "run": the pipeline, where frames come from and go, the store and the checks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "run/input_from_meta.h"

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
    std::vector<InputFromMeta> inputs_from_meta;  // in-port values from the lines' meta
    std::string report;                       // the HTML report written after the run; "" for none
};

// What the words of "run" give: the run's options and what follows the run.
struct RunArguments {
    RunOptions options;
    bool pstore_given = false;  // --pstore was given (it excludes --temp-pstore)
};

// The command line of "run", declared into `arguments`.
CommandLine run_command_line(RunArguments& arguments);

}  // namespace host
