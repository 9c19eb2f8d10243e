// What a fit minimises: an error statistic of the training stills under the tuning a
// parameter vector gives, plus its regularisation.
#include "tune/fit_objective.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/statistics.h"
#include "tune/tuned_configuration.h"

namespace host {

namespace {

// Turns a scaled parameter vector into one number to minimise. The vector becomes a configuration
// for each training set, the set's evaluator measures the selected stills under it, and the errors
// of all sets are pooled into one statistic to which the penalties are added. With a switch side
// given, just that side's light set is replaced and the stills are measured in its mode. Sets,
// evaluators and the training selection are parallel lists sharing one index.
double squared_distance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return sum;
}

}  // namespace

// Expects at least one error, since each mean divides by the number of errors it keeps.
double error_statistic(const TuneParameters& parameters, std::vector<double> errors) {
    std::sort(errors.begin(), errors.end());
    switch (parameters.objective) {
        case ObjectiveKind::median:
            return percentile(errors, 50.0);
        case ObjectiveKind::trimmed_mean: {
            // The trimmed share is taken from the largest errors alone: 10 errors with trim 0.25
            // drop floor(2.5) = 2 and average the lowest 8. At least one is kept, so a trim of 1
            // does not divide by zero.
            const auto kept = std::max<std::size_t>(
                1, errors.size() - static_cast<std::size_t>(std::floor(parameters.trim * errors.size())));
            return std::accumulate(errors.begin(), errors.begin() + kept, 0.0) / static_cast<double>(kept);
        }
        case ObjectiveKind::mean:
            break;
    }
    return std::accumulate(errors.begin(), errors.end(), 0.0) / static_cast<double>(errors.size());
}

nlohmann::json tuned_configuration_of(const FitData& data, std::size_t set, const std::vector<double>& scaled) {
    const LabelledSet& labelled = data.sets[set];
    return tuned_configuration(labelled.layout.blocks[labelled.tuned_block].config, data.layout.functions(scaled),
                               labelled.curve, data.parameters);
}

nlohmann::json side_configuration_of(const FitData& data, std::size_t set, const SwitchSide& side,
                                     const std::vector<double>& scaled) {
    const LabelledSet& labelled = data.sets[set];
    // A copy, so that the labelled set keeps its own configuration for later evaluations.
    nlohmann::json config = labelled.layout.blocks[labelled.tuned_block].config;
    replace_light_set(config, side.set, data.layout.functions(scaled), labelled.curve, data.parameters,
                      side.extend_mired);
    return config;
}

FitObjective::FitObjective(const FitData& data, StillSelection training, std::vector<double> pull_centre,
                           std::optional<SwitchSide> side)
    : data_(data),
      training_(std::move(training)),
      start_(data.layout.start()),
      pull_centre_(std::move(pull_centre)),
      side_(side) {}

std::vector<double> FitObjective::errors(const std::vector<double>& scaled) const {
    std::vector<double> all;
    std::vector<double> errors;
    for (std::size_t set = 0; set < training_.size(); ++set) {
        // A set without training stills is skipped before a configuration is built for it.
        if (training_[set].empty()) {
            continue;
        }
        const SetEvaluator& evaluator = data_.evaluators[set];
        // One buffer serves all sets and is resized to the number of stills selected in the
        // current one.
        errors.resize(training_[set].size());
        if (side_) {
            evaluator.measure_in_mode(evaluator.recipe_with(side_configuration_of(data_, set, *side_, scaled), true),
                                      training_[set], errors, side_->set);
        } else {
            evaluator.measure(evaluator.recipe_with(tuned_configuration_of(data_, set, scaled), true), training_[set],
                              errors);
        }
        // Pooling the errors gives each still the same weight, so a set with 30 stills counts
        // three times as much as one with 10.
        all.insert(all.end(), errors.begin(), errors.end());
    }
    return all;
}

// Adds the weighted roughness and the weighted squared distance from the start: with weight 0.1, a
// vector 1 and 2 away in two parameters adds 0.1 * 5 = 0.5.
double FitObjective::regularisation(const std::vector<double>& scaled) const {
    double penalty = data_.parameters.smoothness * data_.layout.roughness(scaled) +
                     data_.parameters.pull_to_start * squared_distance(scaled, start_);
    // An empty centre means no shared pull; otherwise it needs a value for each element of scaled.
    if (!pull_centre_.empty()) {
        penalty += data_.parameters.pull_to_shared * squared_distance(scaled, pull_centre_);
    }
    return penalty;
}

double FitObjective::operator()(const std::vector<double>& scaled) const {
    return error_statistic(data_.parameters, errors(scaled)) + regularisation(scaled);
}

}  // namespace host
