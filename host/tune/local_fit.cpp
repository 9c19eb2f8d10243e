// One local fit from one start: NLopt's bounded derivative-free method on the scaled
// parameters, with a fixed budget of evaluations or of time.
#include "tune/local_fit.h"

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>

#include <nlopt.hpp>

namespace host {

namespace {

// The first step of the method, as a share of each parameter's range.
constexpr double initial_step = 0.15;

// Reaches evaluate through NLopt's untyped data pointer. It holds references, so it must not
// outlive the arguments of local_fit, on whose stack it lives.
struct Search {
    const Objective& objective;
    const std::function<void(double)>& on_evaluation;
    FitResult best;
};

double evaluate(unsigned n, const double* x, double* gradient, void* data) {
    (void)gradient;  // derivative-free methods ask for none
    auto& search = *static_cast<Search*>(data);
    const std::vector<double> point(x, x + n);
    const double value = search.objective(point);
    ++search.best.evaluations;
    // An empty point means that nothing is kept yet. The test is needed because the objective
    // starts at 0.0, which no positive value would beat. On a tie the earlier point stays.
    if (search.best.scaled.empty() || value < search.best.objective) {
        search.best.scaled = point;
        search.best.objective = value;
    }
    search.on_evaluation(value);
    return value;
}

nlopt::algorithm algorithm_named(const std::string& name) {
    // In NLopt's names L stands for local and N for no derivatives, so a method such as GN_DIRECT
    // is turned away here although NLopt knows it. For a name it does not know, NLopt itself
    // returns -1.
    const int algorithm = name.rfind("LN_", 0) == 0 ? nlopt_algorithm_from_string(name.c_str()) : -1;
    if (algorithm < 0) {
        throw std::invalid_argument("unknown NLopt method \"" + name + "\" (expected a local derivative-free one: "
                                    "LN_BOBYQA, LN_SBPLX, LN_NELDERMEAD, LN_COBYLA, LN_NEWUOA_BOUND, LN_PRAXIS)");
    }
    return static_cast<nlopt::algorithm>(algorithm);
}

}  // namespace

FitResult local_fit(const Objective& objective, const std::vector<double>& start, const std::string& algorithm,
                    const FitBudget& budget, const std::function<void(double)>& on_evaluation) {
    Search search{objective, on_evaluation, {}};
    // With nothing to tune there is a single value to find, so the method's name is not even
    // looked at.
    if (start.empty()) {
        search.best = {start, objective(start), 1};
        on_evaluation(search.best.objective);
        return search.best;
    }
    nlopt::opt method(algorithm_named(algorithm), static_cast<unsigned>(start.size()));
    method.set_lower_bounds(0.0);
    method.set_upper_bounds(1.0);
    method.set_initial_step(initial_step);
    method.set_min_objective(evaluate, &search);
    if (budget.evaluations > 0) {
        method.set_maxeval(static_cast<int>(budget.evaluations));
    } else {
        method.set_maxtime(budget.seconds);
    }
    std::vector<double> x = start;
    double value = 0.0;
    try {
        method.optimize(x, value);
    } catch (const nlopt::roundoff_limited&) {
        // The best point so far stands.
    }
    // Taken from what evaluate recorded, not from x and value, so it holds even when optimize()
    // threw.
    return search.best;
}

FitBudget share_of(const FitBudget& budget, std::size_t parts) {
    // 100 evaluations in 8 parts give 12 each. 3 in 8 would round down to 0, which means a time
    // limit, so they are raised to 1.
    return {budget.evaluations == 0 ? 0 : std::max<std::size_t>(1, budget.evaluations / parts),
            budget.seconds / static_cast<double>(parts)};
}

std::vector<std::vector<double>> start_points(const std::vector<double>& first, std::size_t count,
                                              std::uint64_t seed) {
    std::vector<std::vector<double>> points{first};
    std::mt19937_64 random(seed);
    while (points.size() < count) {
        std::vector<double> point(first.size());
        for (double& value : point) {
            // Keeps the top 53 bits, as many as a double holds exactly, and scales them to [0, 1).
            // Unlike std::uniform_real_distribution, this does not depend on the standard library.
            value = static_cast<double>(random() >> 11) * 0x1.0p-53;
        }
        points.push_back(point);
    }
    return points;
}

}  // namespace host
