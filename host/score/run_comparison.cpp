// Two runs over the same labelled lines: paired errors, scores per group and the paired test.
#include "score/run_comparison.h"

#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "score/run_score.h"

namespace host {

namespace {

// Reduces each run to its labelled lines with an angular error, joins those of A and B through a
// text key, and turns the joined errors into rows of two summaries and a signed-rank test. Scene
// or cycle is chosen once for both runs, before the first key is built, so that the keys are
// comparable. The lists and maps hold pointers into the caller's vectors, which must stay
// unchanged while compare_runs works.
std::vector<const ScoredLine*> measured_lines(const std::vector<ScoredLine>& lines) {
    std::vector<const ScoredLine*> measured;
    for (const ScoredLine& line : lines) {
        if (line.labelled && line.error_deg) {
            measured.push_back(&line);
        }
    }
    return measured;
}

// An empty list passes, so a run without measured lines does not force pairing by cycle.
bool all_have_scenes(const std::vector<const ScoredLine*>& lines) {
    for (const ScoredLine* line : lines) {
        if (!line->scene) {
            return false;
        }
    }
    return true;
}

// With by_scene set the line must have a scene, as it is dereferenced; all_have_scenes on both
// runs ensures that.
std::string pairing_key(const ScoredLine& line, bool by_scene) {
    return by_scene ? *line.scene : std::to_string(line.cycle);
}

std::unordered_map<std::string, const ScoredLine*> lines_by_key(const std::vector<const ScoredLine*>& lines,
                                                                bool by_scene, const char* run) {
    std::unordered_map<std::string, const ScoredLine*> keyed;
    for (const ScoredLine* line : lines) {
        const std::string key = pairing_key(*line, by_scene);
        if (!keyed.emplace(key, line).second) {
            throw std::invalid_argument(std::string("run ") + run + ": " + (by_scene ? "scene \"" + key + "\"" : "cycle " + key) +
                                        " occurs twice");
        }
    }
    return keyed;
}

// B contributes just its error, because groups are formed from the meta values of A's line.
struct Pair {
    const ScoredLine* a;
    double b_error;
};

GroupComparison compare_pairs(std::string key, std::string value, const std::vector<const Pair*>& pairs) {
    std::vector<double> a_errors;
    std::vector<double> b_errors;
    for (const Pair* pair : pairs) {
        a_errors.push_back(*pair->a->error_deg);
        b_errors.push_back(pair->b_error);
    }
    // summarise sorts its own copy of the errors, so both vectors are still in pair order for the
    // test; moving them in here would lose the pairing.
    GroupComparison row{std::move(key), std::move(value), summarise(a_errors, degree_thresholds),
                        summarise(b_errors, degree_thresholds), wilcoxon_signed_rank(a_errors, b_errors), "neither"};
    // Without pairs both medians are NaN, both comparisons are false and "neither" stands.
    if (row.a.median < row.b.median) {
        row.better = "A";
    } else if (row.b.median < row.a.median) {
        row.better = "B";
    }
    return row;
}

}  // namespace

RunComparison compare_runs(const std::vector<ScoredLine>& a, const std::vector<ScoredLine>& b,
                           const std::vector<std::string>& keys) {
    const auto measured_a = measured_lines(a);
    const auto measured_b = measured_lines(b);
    RunComparison comparison;
    comparison.by_scene = all_have_scenes(measured_a) && all_have_scenes(measured_b);
    // The map is dropped; the call is made for its exception when a key occurs twice in A.
    lines_by_key(measured_a, comparison.by_scene, "A");
    const auto keyed_b = lines_by_key(measured_b, comparison.by_scene, "B");
    std::vector<Pair> pairs;
    for (const ScoredLine* line : measured_a) {
        const auto partner = keyed_b.find(pairing_key(*line, comparison.by_scene));
        if (partner != keyed_b.end()) {
            pairs.push_back({line, *partner->second->error_deg});
        }
    }
    comparison.pairs = pairs.size();
    // Keys are unique within each run, so a line is in at most one pair and neither subtraction
    // can wrap: 5 and 4 measured lines with 3 pairs leave 2 and 1.
    comparison.only_a = measured_a.size() - pairs.size();
    comparison.only_b = measured_b.size() - pairs.size();
    std::vector<const ScoredLine*> paired_a;
    std::unordered_map<const ScoredLine*, const Pair*> pair_of;
    for (const Pair& pair : pairs) {
        paired_a.push_back(pair.a);
        // The addresses stay valid because pairs no longer grows from here on.
        pair_of[pair.a] = &pair;
    }
    for (std::size_t key = 0; key < keys.size(); ++key) {
        for (const auto& [value, members] : lines_by_value(paired_a, key)) {
            std::vector<const Pair*> group;
            for (const ScoredLine* line : members) {
                group.push_back(pair_of.at(line));
            }
            comparison.rows.push_back(compare_pairs(keys[key], value, group));
        }
    }
    std::vector<const Pair*> all;
    for (const Pair& pair : pairs) {
        all.push_back(&pair);
    }
    comparison.rows.push_back(compare_pairs("", all_lines, all));
    return comparison;
}

}  // namespace host
