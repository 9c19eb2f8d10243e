// Two runs over the same labelled lines: paired errors, scores per group and the paired test.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "score/paired_test.h"
#include "score/score_statistics.h"
#include "score/scored_line.h"

namespace host {

// One row: the lines whose meta `key` (of run A) has `value`, or all lines (key empty).
struct GroupComparison {
    std::string key;
    std::string value;
    Summary a;  // angular error of run A over the row's pairs
    Summary b;
    PairedTest test;
    // "A" or "B" for the run of the lower median error, "neither" when equal or undefined.
    std::string better;
};

struct RunComparison {
    bool by_scene = false;    // paired by meta.scene, else by cycle
    std::size_t pairs = 0;    // lines measured in both runs
    std::size_t only_a = 0;   // measured lines of A without a partner in B
    std::size_t only_b = 0;
    std::vector<GroupComparison> rows;  // per key its values in ascending order, then all
};

// Pairs the measured labelled lines of `a` and `b` by meta.scene when every one of them has a
// scene, else by cycle, and compares them per value of each of `keys` and over all pairs.
// Throws std::invalid_argument when a scene (or, paired by cycle, a cycle) occurs twice in one run.
RunComparison compare_runs(const std::vector<ScoredLine>& a, const std::vector<ScoredLine>& b,
                           const std::vector<std::string>& keys);

}  // namespace host
