// The errors of a whole run, counted per block and operation, for the summary at its end.
#include "run/error_summary.h"

namespace host {

namespace {

// Folds the errors of a run into one group per block and operation, found by a linear search, and
// prints the groups in the order they first occurred.
std::string errors_text(std::size_t errors) { return std::to_string(errors) + (errors == 1 ? " error" : " errors"); }

}  // namespace

void ErrorSummary::count(const std::string& block, const std::string& operation, const std::string& error,
                         const std::string& stage) {
    ++total_;
    for (auto& group : groups_) {
        if (group.block == block && group.operation == operation) {
            ++group.errors;
            return;
        }
    }
    // Only a pair's first error stores its stage and text; later ones just raise the count.
    groups_.push_back({block, operation, 1, stage, error});
}

std::string ErrorSummary::text() const {
    std::string text = "lumenta-host: the run had " + errors_text(total_) + ":";
    for (const auto& group : groups_) {
        // Errors without a block are shown as "frame lines", and their operation is left out.
        const std::string who = group.block.empty() ? "frame lines" : group.block + " " + group.operation;
        text += "\n  " + who + ": " + errors_text(group.errors) + ", the first in " + group.first_stage + ": " +
                group.first_error;
    }
    return text;
}

}  // namespace host
