// One local fit from one start: NLopt's bounded derivative-free method on the scaled
// parameters, with a fixed budget of evaluations or of time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

struct FitBudget {
    std::size_t evaluations = 0;  // the number of evaluations, or
    double seconds = 0.0;         // a time limit when evaluations is 0 (results then vary)
};

struct FitResult {
    std::vector<double> scaled;
    double objective = 0.0;
    std::size_t evaluations = 0;
};

using Objective = std::function<double(const std::vector<double>&)>;

// Minimises `objective` over [0, 1]^n from `start` with the NLopt method `algorithm`
// ("LN_BOBYQA", ...); `on_evaluation` hears of every value. Returns the best point seen.
// Throws std::invalid_argument for an unknown method, and what the objective throws.
FitResult local_fit(const Objective& objective, const std::vector<double>& start, const std::string& algorithm,
                    const FitBudget& budget, const std::function<void(double)>& on_evaluation);

// A share of `budget` for each of `parts` runs; at least one evaluation each.
FitBudget share_of(const FitBudget& budget, std::size_t parts);

// `count` start points: `first`, then points drawn evenly from [0, 1]^n by `seed`, the same
// for every fit of a tune.
std::vector<std::vector<double>> start_points(const std::vector<double>& first, std::size_t count, std::uint64_t seed);

}  // namespace host
