// The errors of a whole run, counted per block and operation, for the summary at its end.
#include "error_summary.h"

namespace host {

namespace {

// Counts errors in one group per pair of block and operation, keeping groups in the order of their
// first error, and prints them at the end.
std::string errors_text(std::size_t errors) { return std::to_string(errors) + (errors == 1 ? " error" : " errors"); }

}  // namespace

void ErrorSummary::count(const std::string& block, const std::string& operation, const std::string& error,
                         const std::string& stage) {
    ++total_;
    // A known pair only raises its count; the stage and text of its first error stay as they were.
    for (auto& group : groups_) {
        if (group.block == block && group.operation == operation) {
            ++group.errors;
            return;
        }
    }
    groups_.push_back({block, operation, 1, stage, error});
}

void ErrorSummary::print(std::ostream& out) const {
    out << "lumenta-host: the run had " << errors_text(total_) << ":\n";
    for (const auto& group : groups_) {
        // An empty block name stands for errors of the frame lines themselves.
        const std::string who = group.block.empty() ? "frame lines" : group.block + " " + group.operation;
        out << "  " << who << ": " << errors_text(group.errors) << ", the first in " << group.first_stage << ": "
            << group.first_error << '\n';
    }
}

}  // namespace host
