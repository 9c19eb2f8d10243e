// Running the fits of a tune on all cores: every start of every fit a task of its own, then
// the optional refinement per set pulled towards its shared fit.
#include "tune/fitting.h"

#include <algorithm>
#include <numeric>

#include "base/thread_pool.h"

namespace host {

namespace {

std::size_t training_size(const FitPlan& plan) {
    std::size_t size = 0;
    for (const auto& stills : plan.training) {
        size += stills.size();
    }
    return size;
}

// The tasks (plan * starts + start) by falling size of their plan's training stills, so that
// the threads finish at about the same time.
std::vector<std::size_t> largest_first(const std::vector<FitPlan>& plans, std::size_t starts) {
    std::vector<std::size_t> order(plans.size() * starts);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return training_size(plans[a / starts]) > training_size(plans[b / starts]);
    });
    return order;
}

// Every start of every plan; the best start of each plan wins, the earlier one on a tie.
std::vector<FittedTuning> shared_fits(const FitData& data, const std::vector<FitPlan>& plans,
                                      const FittingSettings& settings, TuneProgress& progress) {
    const std::size_t starts = data.parameters.starts;
    const auto points = start_points(data.layout.start(), starts, settings.seed);
    const FitBudget budget = share_of(settings.budget, starts);
    std::vector<FitResult> results(plans.size() * starts);
    const std::vector<std::size_t> order = largest_first(plans, starts);
    run_in_parallel(results.size(), settings.jobs, [&](std::size_t next) {
        const std::size_t task = order[next];
        const std::size_t plan = task / starts;
        const FitObjective objective(data, plans[plan].training);
        results[task] = local_fit(std::cref(objective), points[task % starts], data.parameters.algorithm, budget,
                                  [&](double value) { progress.evaluated(plan, value); });
    });
    std::vector<FittedTuning> fits(plans.size());
    for (std::size_t plan = 0; plan < plans.size(); ++plan) {
        for (std::size_t start = 0; start < starts; ++start) {
            const FitResult& result = results[plan * starts + start];
            if (start == 0 || result.objective < fits[plan].objective) {
                fits[plan].shared = result.scaled;
                fits[plan].objective = result.objective;
            }
            fits[plan].evaluations += result.evaluations;
        }
        fits[plan].per_set.resize(data.sets.size());
    }
    return fits;
}

// Each set with training stills in a plan, fitted alone from the plan's shared fit.
void refine_per_set(const FitData& data, const std::vector<FitPlan>& plans, const FittingSettings& settings,
                    TuneProgress& progress, std::vector<FittedTuning>& fits) {
    const std::size_t sets = data.sets.size();
    std::vector<FitResult> results(plans.size() * sets);
    run_in_parallel(results.size(), settings.jobs, [&](std::size_t task) {
        const std::size_t plan = task / sets;
        const std::size_t set = task % sets;
        if (plans[plan].training[set].empty()) {
            return;
        }
        StillSelection only_set(sets);
        only_set[set] = plans[plan].training[set];
        const FitObjective objective(data, only_set, fits[plan].shared);
        results[task] = local_fit(std::cref(objective), fits[plan].shared, data.parameters.algorithm,
                                  share_of(settings.budget, data.parameters.starts),
                                  [&](double value) { progress.evaluated(plan, value); });
    });
    for (std::size_t task = 0; task < results.size(); ++task) {
        fits[task / sets].per_set[task % sets] = results[task].scaled;
        fits[task / sets].evaluations += results[task].evaluations;
    }
}

}  // namespace

const std::vector<double>& FittedTuning::for_set(std::size_t set) const {
    return per_set.at(set).empty() ? shared : per_set[set];
}

std::vector<FittedTuning> fit_plans_in_parallel(const FitData& data, const std::vector<FitPlan>& plans,
                                                const FittingSettings& settings, TuneProgress& progress) {
    std::vector<FittedTuning> fits = shared_fits(data, plans, settings, progress);
    if (settings.per_set) {
        progress.restart("per-sensor refinement", plans.size() * data.sets.size() *
                                                      share_of(settings.budget, data.parameters.starts).evaluations);
        refine_per_set(data, plans, settings, progress, fits);
    }
    return fits;
}

}  // namespace host
