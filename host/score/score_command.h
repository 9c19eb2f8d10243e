// The "score" command: the accuracy of a run from its output lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace host {

struct ScoreOptions {
    std::string file;             // output lines of a run
    std::vector<std::string> by;  // meta keys to group by
    std::string port;             // the estimate's "block.port"; empty: the only one
    bool json = false;            // one JSON text instead of the table
};

// Meta keys the host reads as numbers and cannot group by. Throws std::invalid_argument for
// one of them or a key given twice.
void check_group_keys(const std::vector<std::string>& keys);

// Prints the scores of the file; diagnostics go to `diagnostics`. Returns the exit status: 0,
// or 1 when the file cannot be read.
int score_run_file(const ScoreOptions& options, std::ostream& out, std::ostream& diagnostics);

}  // namespace host
