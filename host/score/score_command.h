// The "score" command: the accuracy of a run from its output lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/command_line.h"

namespace host {

struct ScoreOptions {
    std::string file;             // output lines of a run
    std::vector<std::string> by;  // meta keys to group by
    std::string port;             // the estimate's "block.port"; empty: the only one
    bool json = false;            // one JSON text instead of the table
};

// The command line of "score", declared into `options`.
CommandLine score_command_line(ScoreOptions& options);

// Meta keys the host reads as numbers and cannot group by. Throws std::invalid_argument for
// one of them or a key given twice.
void check_group_keys(const std::vector<std::string>& keys);

// Prints the scores of the file. Throws std::runtime_error naming the file and line when it
// cannot be read.
void score_run_file(const ScoreOptions& options, std::ostream& out);

}  // namespace host
