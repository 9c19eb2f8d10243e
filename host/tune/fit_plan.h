// The fits of a tune: one per held-out group when cross-validating, then the final fit on
// all stills.
#pragma once

#include <string>
#include <vector>

#include "tune/fit_objective.h"
#include "tune/labelled_set.h"

namespace host {

struct FitPlan {
    std::string name;          // the held-out group, or "all" for the final fit
    StillSelection training;   // per set
    StillSelection held_out;   // per set; empty lists for the final fit
};

constexpr const char* final_fit_name = "all";

// Leave one group out over the groups of all sets (in ascending order), then the final fit.
// Throws std::runtime_error when cross-validating with fewer than two groups or with stills
// that have no group.
std::vector<FitPlan> fit_plans(const std::vector<LabelledSet>& sets, bool cross_validate);

}  // namespace host
