// The scores of a run: summaries of each error measure over all labelled lines and per group.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "score/score_statistics.h"
#include "score/scored_line.h"

namespace host {

struct MeasureSummaries {
    Summary error_deg;
    Summary error_mired;
    Summary baseline_deg;
    Summary baseline_mired;
};

// One row of a score table: the lines whose meta `key` has `value`, or all lines (key empty).
struct GroupScore {
    std::string key;
    std::string value;  // "all" for the row of all lines, "-" for lines without the key
    MeasureSummaries summaries;
};

struct RunScore {
    std::size_t lines = 0;            // cycle lines read
    std::size_t unlabelled = 0;       // without a true colour: skipped
    std::size_t without_estimate = 0; // labelled, but no estimate measured in that cycle
    std::vector<GroupScore> rows;     // per key its values in ascending order, then "all"
};

constexpr const char* all_lines = "all";
constexpr const char* key_absent = "-";

// The summaries of the measured lines among `lines`.
MeasureSummaries summarise_lines(const std::vector<const ScoredLine*>& lines);

// The lines of `lines` per value of group key number `key_index`, values in ascending order.
std::vector<std::pair<std::string, std::vector<const ScoredLine*>>> lines_by_value(
    const std::vector<const ScoredLine*>& lines, std::size_t key_index);

// Rows per value of each of `keys` (the keys the lines' group_values were read for), then all.
RunScore score_run(const std::vector<ScoredLine>& lines, const std::vector<std::string>& keys);

}  // namespace host
