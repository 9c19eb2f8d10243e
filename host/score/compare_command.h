// The "compare" command: two runs' scores side by side, which is better and how sure that is.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "score/run_comparison.h"

namespace host {

struct CompareOptions {
    std::string a;                // output lines of the first run
    std::string b;                // of the second
    std::vector<std::string> by;  // meta keys to group by
    std::string port;             // the estimate's "block.port"; empty: the only one
    bool json = false;            // one JSON text instead of the table
    bool allow_partial = false;   // pair runs that share fewer than half of their lines
};

// The table, one row per group, and a closing verdict over all pairs.
void print_comparison(const RunComparison& comparison, std::ostream& out);

// {"paired_by", "pairs", "only_a", "only_b", "rows": [{"key", "value", "a", "b",
// "median_difference", "mean_difference", "better", "test": {...}}]}.
nlohmann::ordered_json comparison_json(const RunComparison& comparison);

// Prints the comparison of the two files; diagnostics go to `diagnostics`. Returns the exit
// status: 0, or 1 when a file cannot be read or the runs cannot be paired.
int compare_run_files(const CompareOptions& options, std::ostream& out, std::ostream& diagnostics);

}  // namespace host
