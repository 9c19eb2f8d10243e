// The fits of a lux switch: for each plan, each candidate threshold and extent, the indoor set
// fitted to the training stills below the threshold and the outdoor set to those from it on;
// each plan keeps the candidate whose tuning fits its own training stills best.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tune/fit_objective.h"
#include "tune/fit_plan.h"
#include "tune/fitting.h"
#include "tune/labelled_set.h"
#include "tune/tune_progress.h"

namespace host {

// The lux of every still of `set`: its meta[`key`]. Throws std::runtime_error naming the line
// of a still without a finite, non-negative number there.
std::vector<double> lux_of_stills(const LabelledSet& set, const std::string& key);

// The set a still of this lux is judged with under `threshold`: indoor below it.
LightSet light_set_at(double lux, double threshold);

// The stills of `stills` (indices into the set) whose lux gives `side`.
std::vector<std::size_t> stills_on_side(const std::vector<std::size_t>& stills, const std::vector<double>& lux,
                                        double threshold, LightSet side);

// The evaluations the fits of a lux switch plan in all.
std::size_t planned_switch_evaluations(const TuneParameters& parameters, std::size_t plans);

// One result per plan, in the order of `plans`, each with its SwitchChoice; `lux` holds the
// lux of each set's stills. The same for any number of jobs when the budget counts
// evaluations; a tie between candidates goes to the earlier (lower threshold, then smaller
// extent).
std::vector<FittedTuning> fit_switch_plans_in_parallel(const FitData& data, const std::vector<std::vector<double>>& lux,
                                                       const std::vector<FitPlan>& plans,
                                                       const FittingSettings& settings, TuneProgress& progress);

// The block configuration of set `set` under a lux switch's fit: both sets tuned.
nlohmann::json switch_configuration_of(const FitData& data, std::size_t set, const FittedTuning& fit);

}  // namespace host
