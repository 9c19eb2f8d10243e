// Running the fits of a tune on all cores: every start of every fit a task of its own, then
// the optional refinement per set pulled towards its shared fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tune/fit_objective.h"
#include "tune/fit_plan.h"
#include "tune/local_fit.h"
#include "tune/tune_progress.h"

namespace host {

struct FittingSettings {
    std::size_t jobs = 1;
    std::uint64_t seed = 1;
    FitBudget budget;  // per fit, shared by its starts
    bool per_set = false;
};

// What a fit of a lux switch chose: the threshold, the extent past the curve's ends and the
// indoor set's parameters (the outdoor set's are the tuning's `shared`).
struct SwitchChoice {
    double threshold_lux = 0.0;  // indoor below it, outdoor from it on
    double extend_mired = 0.0;
    std::vector<double> indoor;  // scaled parameters
};

struct FittedTuning {
    std::vector<double> shared;                // scaled parameters (of the outdoor set with a lux switch)
    std::optional<SwitchChoice> lux_switch;    // set when the tune fitted a lux switch
    double objective = 0.0;                    // of the shared fit on its training stills
    std::size_t evaluations = 0;               // of all its starts and refinements
    std::vector<std::vector<double>> per_set;  // refinements; an empty one uses `shared`

    const std::vector<double>& for_set(std::size_t set) const;
};

// One result per plan, in the order of `plans`; the same for any number of jobs when the
// budget counts evaluations.
std::vector<FittedTuning> fit_plans_in_parallel(const FitData& data, const std::vector<FitPlan>& plans,
                                                const FittingSettings& settings, TuneProgress& progress);

}  // namespace host
