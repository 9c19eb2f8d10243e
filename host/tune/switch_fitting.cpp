// The fits of a lux switch: for each plan, each candidate threshold and extent, the indoor set
// fitted to the training stills below the threshold and the outdoor set to those from it on;
// each plan keeps the candidate whose tuning fits its own training stills best.
#include "tune/switch_fitting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "base/thread_pool.h"

namespace host {

namespace {

// Searches thresholds and extents by brute force, running an independent fit for each side of each
// candidate of each plan. The results live in flat vectors whose index encodes plan, candidate,
// side and start, so parallel tasks write to their own slots and the outcome does not depend on
// which finishes first. Once the starts are reduced to one best point per side, the two sides are
// judged together to choose the plan's candidate. The order of this array is part of the index: 0
// is indoor and 1 is outdoor.
constexpr LightSet sides[] = {LightSet::indoor, LightSet::outdoor};

// One candidate of a plan: a threshold and an extent.
struct Candidate {
    double threshold_lux;
    double extend_mired;
};

// The order matters, as ties go to the earlier candidate. Thresholds {100, 400} with extents {0,
// 20} give 100/0, 100/20, 400/0, 400/20.
std::vector<Candidate> candidates_of(const TuneParameters& parameters) {
    std::vector<Candidate> candidates;
    for (const double threshold : parameters.lux_thresholds) {
        for (const double extent : parameters.extend_mired) {
            candidates.push_back({threshold, extent});
        }
    }
    return candidates;
}

// The fit of one side of one candidate of one plan: its training stills and the best start.
struct SideFit {
    // One list of still indices per labelled set, in the order of the sets; a list may be empty.
    StillSelection training;
    FitResult best;
    std::vector<double> errors;  // of the training stills at the best point
};

std::size_t size_of(const StillSelection& selection) {
    std::size_t size = 0;
    for (const auto& stills : selection) {
        size += stills.size();
    }
    return size;
}

}  // namespace

std::vector<double> lux_of_stills(const LabelledSet& set, const std::string& key) {
    std::vector<double> lux;
    for (const Still& still : set.frames.stills) {
        const auto& meta = still.frame.meta;
        const bool given = meta && meta->is_object() && meta->contains(key) && meta->at(key).is_number();
        // The -1 stands for a missing or non-numeric entry, so the one test below refuses it
        // together with negative and non-finite numbers.
        const double value = given ? meta->at(key).get<double>() : -1.0;
        if (!std::isfinite(value) || value < 0.0) {
            throw std::runtime_error(set.files.frames.string() + ":" + std::to_string(still.cycle + 1) +
                                     ": a lux switch needs a finite, non-negative number in meta." + key);
        }
        lux.push_back(value);
    }
    return lux;
}

// A still exactly at the threshold is outdoor: with 400, a lux of 399.9 is indoor and 400 is
// outdoor. Every still thus falls on exactly one side.
LightSet light_set_at(double lux, double threshold) { return lux < threshold ? LightSet::indoor : LightSet::outdoor; }

std::vector<std::size_t> stills_on_side(const std::vector<std::size_t>& stills, const std::vector<double>& lux,
                                        double threshold, LightSet side) {
    std::vector<std::size_t> on_side;
    for (const std::size_t still : stills) {
        // `lux` is indexed by the still's place in the set, not by its position in `stills`. The
        // result keeps the order of `stills`.
        if (light_set_at(lux[still], threshold) == side) {
            on_side.push_back(still);
        }
    }
    return on_side;
}

// Each side of a candidate has the full evaluation budget, which its starts share. Three plans,
// eight candidates and 200 evaluations make 3 * 8 * 2 * 200 = 9600.
std::size_t planned_switch_evaluations(const TuneParameters& parameters, std::size_t plans) {
    return plans * candidates_of(parameters).size() * std::size(sides) * parameters.evaluations;
}

std::vector<FittedTuning> fit_switch_plans_in_parallel(const FitData& data, const std::vector<std::vector<double>>& lux,
                                                       const std::vector<FitPlan>& plans,
                                                       const FittingSettings& settings, TuneProgress& progress) {
    const std::vector<Candidate> candidates = candidates_of(data.parameters);
    const std::size_t starts = data.parameters.starts;
    const std::size_t side_count = std::size(sides);
    // With 6 candidates, plan 1, candidate 2, side 1 has index (1 * 6 + 2) * 2 + 1 = 17. The code
    // below undoes this by division: 17 % 2 = 1 is the side, 17 / 2 % 6 = 2 the candidate and 17 /
    // 2 / 6 = 1 the plan.
    const auto side_index = [&](std::size_t plan, std::size_t candidate, std::size_t side) {
        return (plan * candidates.size() + candidate) * side_count + side;
    };
    std::vector<SideFit> side_fits(plans.size() * candidates.size() * side_count);
    for (std::size_t plan = 0; plan < plans.size(); ++plan) {
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            for (std::size_t side = 0; side < side_count; ++side) {
                StillSelection& training = side_fits[side_index(plan, c, side)].training;
                for (std::size_t set = 0; set < data.sets.size(); ++set) {
                    // A list is added even when the set has no still on this side, which keeps the
                    // position in `training` equal to the set's index.
                    training.push_back(
                        stills_on_side(plans[plan].training[set], lux[set], candidates[c].threshold_lux, sides[side]));
                }
            }
        }
    }
    const auto objective_of = [&](std::size_t index) {
        const std::size_t candidate = index / side_count % candidates.size();
        return FitObjective(data, side_fits[index].training, {},
                            SwitchSide{sides[index % side_count], candidates[candidate].extend_mired});
    };

    // Every start of every side, the largest training selections first.
    const auto points = start_points(data.layout.start(), starts, settings.seed);
    // The starts split one side's budget, so asking for more starts makes each search shorter
    // rather than the whole tune longer.
    const FitBudget budget = share_of(settings.budget, starts);
    std::vector<FitResult> results(side_fits.size() * starts);
    std::vector<std::size_t> order(results.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Large selections cost more per evaluation; starting them late could leave one thread working
    // while the others wait. The sort is stable, so equal sizes keep their task order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return size_of(side_fits[a / starts].training) > size_of(side_fits[b / starts].training);
    });
    run_in_parallel(results.size(), settings.jobs, [&](std::size_t next) {
        // `order` decides only when a task runs. Its result goes to the slot of the task itself,
        // where the reduction below looks for it.
        const std::size_t task = order[next];
        const std::size_t index = task / starts;
        const std::size_t plan = index / side_count / candidates.size();
        // Such a side occurs when the threshold puts all training stills of the plan on the other
        // side. It reports objective 0 and no evaluations for every start, so the first start is
        // kept.
        if (size_of(side_fits[index].training) == 0) {
            results[task] = {points[0], 0.0, 0};  // nothing to fit: the side keeps its start
            return;
        }
        const FitObjective objective = objective_of(index);
        // Infinity is passed in place of the objective: the value of one side of one candidate
        // says nothing about the plan as a whole, so only the count of evaluations is of use.
        results[task] = local_fit(std::cref(objective), points[task % starts], data.parameters.algorithm, budget,
                                  [&](double) { progress.evaluated(plan, std::numeric_limits<double>::infinity()); });
    });
    // The best start of each side (the earlier on a tie), and its training errors.
    for (std::size_t index = 0; index < side_fits.size(); ++index) {
        for (std::size_t start = 0; start < starts; ++start) {
            const FitResult& result = results[index * starts + start];
            if (start == 0 || result.objective < side_fits[index].best.objective) {
                // Assigning the better result would overwrite the running total of evaluations, so
                // it is saved and put back. Starts of 40, 35 and 50 evaluations add up to 125
                // whichever wins.
                const std::size_t evaluations = side_fits[index].best.evaluations;
                side_fits[index].best = result;
                side_fits[index].best.evaluations = evaluations;
            }
            side_fits[index].best.evaluations += result.evaluations;
        }
    }
    // The fit results hold no errors per still, so they are measured once more at the best point.
    // These runs are not added to the evaluation count.
    run_in_parallel(side_fits.size(), settings.jobs, [&](std::size_t index) {
        if (size_of(side_fits[index].training) > 0) {
            side_fits[index].errors = objective_of(index).errors(side_fits[index].best.scaled);
        }
    });

    // Each plan keeps the candidate of least training objective, the earlier on a tie.
    std::vector<FittedTuning> fits(plans.size());
    for (std::size_t plan = 0; plan < plans.size(); ++plan) {
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const SideFit& indoor = side_fits[side_index(plan, c, 0)];
            const SideFit& outdoor = side_fits[side_index(plan, c, 1)];
            // The errors of both sides are joined before the statistic is taken, so a candidate is
            // judged on all training stills of its plan however the threshold divides them: ten
            // stills split 3 and 7 or 5 and 5 both give ten errors. An empty side adds none.
            std::vector<double> errors = indoor.errors;
            errors.insert(errors.end(), outdoor.errors.begin(), outdoor.errors.end());
            const double objective = error_statistic(data.parameters, errors) +
                                     objective_of(side_index(plan, c, 0)).regularisation(indoor.best.scaled) +
                                     objective_of(side_index(plan, c, 1)).regularisation(outdoor.best.scaled);
            // Evaluations spent on rejected candidates count too, so the total is the work of the
            // plan and not of its winner.
            fits[plan].evaluations += indoor.best.evaluations + outdoor.best.evaluations;
            if (c == 0 || objective < fits[plan].objective) {
                fits[plan].objective = objective;
                // Under a lux switch `shared` holds the outdoor vector, and the indoor one travels
                // in the SwitchChoice. switch_configuration_of relies on this split.
                fits[plan].shared = outdoor.best.scaled;
                fits[plan].lux_switch =
                    SwitchChoice{candidates[c].threshold_lux, candidates[c].extend_mired, indoor.best.scaled};
            }
        }
        fits[plan].per_set.resize(data.sets.size());
    }
    return fits;
}

nlohmann::json switch_configuration_of(const FitData& data, std::size_t set, const FittedTuning& fit) {
    // Needs a fit made with a lux switch; value() throws std::bad_optional_access for another one.
    const SwitchChoice& choice = fit.lux_switch.value();
    nlohmann::json config = side_configuration_of(data, set, {LightSet::outdoor, choice.extend_mired}, fit.shared);
    // The indoor set is replaced within the configuration that already has the outdoor one, so
    // both end up in one block with the same extent.
    replace_light_set(config, LightSet::indoor, data.layout.functions(choice.indoor), data.sets[set].curve,
                      data.parameters, choice.extend_mired);
    return config;
}

}  // namespace host
