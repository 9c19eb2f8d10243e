// The scores of a run: summaries of each error measure over all labelled lines and per group.
#include "score/run_score.h"

#include <map>
#include <optional>

namespace host {

namespace {

// Splits the labelled lines into groups by the text of a meta value and summarises four optional
// measures for each group, then for all labelled lines together. A member pointer selects the
// measure, so one helper serves all four. Groups point into the caller's lines and copy none of
// them.
Summary summarise_member(const std::vector<const ScoredLine*>& lines, std::optional<double> ScoredLine::*member,
                         const Thresholds& thresholds) {
    std::vector<double> values;
    for (const ScoredLine* line : lines) {
        // A line without this measure is left out, so the counts of the four summaries in one row
        // can differ.
        if (line->*member) {
            values.push_back(*(line->*member));
        }
    }
    return summarise(std::move(values), thresholds);
}

}  // namespace

MeasureSummaries summarise_lines(const std::vector<const ScoredLine*>& lines) {
    return {summarise_member(lines, &ScoredLine::error_deg, degree_thresholds),
            summarise_member(lines, &ScoredLine::error_mired, mired_thresholds),
            summarise_member(lines, &ScoredLine::baseline_deg, degree_thresholds),
            summarise_member(lines, &ScoredLine::baseline_mired, mired_thresholds)};
}

std::vector<std::pair<std::string, std::vector<const ScoredLine*>>> lines_by_value(
    const std::vector<const ScoredLine*>& lines, std::size_t key_index) {
    // The map orders values as text, so "10" comes before "9".
    std::map<std::string, std::vector<const ScoredLine*>> groups;
    for (const ScoredLine* line : lines) {
        // at() throws std::out_of_range when a line carries fewer group values than there are
        // keys.
        const auto& value = line->group_values.at(key_index);
        groups[value ? *value : key_absent].push_back(line);
    }
    return {groups.begin(), groups.end()};
}

RunScore score_run(const std::vector<ScoredLine>& lines, const std::vector<std::string>& keys) {
    RunScore score;
    score.lines = lines.size();
    std::vector<const ScoredLine*> labelled;
    for (const ScoredLine& line : lines) {
        if (!line.labelled) {
            ++score.unlabelled;
        } else {
            // The line is still grouped: its baseline errors may exist without an estimate.
            score.without_estimate += line.error_deg ? 0 : 1;
            labelled.push_back(&line);
        }
    }
    for (std::size_t key = 0; key < keys.size(); ++key) {
        for (const auto& [value, members] : lines_by_value(labelled, key)) {
            score.rows.push_back({keys[key], value, summarise_lines(members)});
        }
    }
    score.rows.push_back({"", all_lines, summarise_lines(labelled)});
    return score;
}

}  // namespace host
