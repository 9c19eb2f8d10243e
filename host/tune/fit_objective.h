// What a fit minimises: an error statistic of the training stills under the tuning a
// parameter vector gives, plus its regularisation.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tune/labelled_set.h"
#include "tune/set_evaluator.h"
#include "tune/source_model.h"
#include "tune/tune_parameters.h"
#include "tune/tuned_configuration.h"

namespace host {

// Indices into the stills of each set, one list per set (empty for a set not used).
using StillSelection = std::vector<std::vector<std::size_t>>;

// The error statistic the parameters name, of `errors` (not empty).
double error_statistic(const TuneParameters& parameters, std::vector<double> errors);

struct FitData {
    const std::vector<LabelledSet>& sets;
    const std::vector<SetEvaluator>& evaluators;  // one per set
    const TuneParameters& parameters;
    const ParameterLayout& layout;
};

// One side of a lux switch: the light-source set it fits, judged in that set's automatic
// mode, with sources reaching `extend_mired` past the curve's ends.
struct SwitchSide {
    LightSet set = LightSet::outdoor;
    double extend_mired = 0.0;
};

class FitObjective {
public:
    // `pull_centre` (scaled parameters, empty for none) is where the pull towards a shared fit
    // points, with the weight `parameters.pull_to_shared`. With `side`, the parameters tune
    // that side of a lux switch instead of the sets the parameters name.
    FitObjective(const FitData& data, StillSelection training, std::vector<double> pull_centre = {},
                 std::optional<SwitchSide> side = std::nullopt);

    double operator()(const std::vector<double>& scaled) const;
    // The error of each selected still, set by set, under the tuning of `scaled`.
    std::vector<double> errors(const std::vector<double>& scaled) const;
    const StillSelection& training() const { return training_; }
    double regularisation(const std::vector<double>& scaled) const;

private:
    FitData data_;
    StillSelection training_;
    std::vector<double> start_;
    std::vector<double> pull_centre_;
    std::optional<SwitchSide> side_;
};

// The block configuration of set `set` under the tuning of `scaled`.
nlohmann::json tuned_configuration_of(const FitData& data, std::size_t set, const std::vector<double>& scaled);

// The starting block configuration of set `set` with the set of `side` tuned by `scaled`.
nlohmann::json side_configuration_of(const FitData& data, std::size_t set, const SwitchSide& side,
                                     const std::vector<double>& scaled);

}  // namespace host
