// The fits of a tune: one per held-out group when cross-validating, then the final fit on
// all stills.
#include "tune/fit_plan.h"

#include <set>
#include <stdexcept>

namespace host {

namespace {

// Puts each still's index into exactly one of the two lists of its set. With the groups a, b, a in
// a set and "a" left out, held_out gets 0 and 2 and training gets 1.
FitPlan plan_without(const std::vector<LabelledSet>& sets, const std::string& group) {
    FitPlan plan{group, StillSelection(sets.size()), StillSelection(sets.size())};
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (std::size_t i = 0; i < sets[s].groups.size(); ++i) {
            (sets[s].groups[i] == group ? plan.held_out : plan.training)[s].push_back(i);
        }
    }
    return plan;
}

}  // namespace

std::vector<FitPlan> fit_plans(const std::vector<LabelledSet>& sets, bool cross_validate) {
    std::vector<FitPlan> plans;
    if (cross_validate) {
        // Shared by all sets, so a group found in two of them gives one plan and is held out of
        // both.
        std::set<std::string> groups;
        for (const auto& set : sets) {
            for (std::size_t i = 0; i < set.groups.size(); ++i) {
                if (set.groups[i].empty()) {
                    throw std::runtime_error(set.files.frames.string() + ":" +
                                             std::to_string(set.frames.stills[i].cycle + 1) +
                                             ": a still without meta.group cannot be held out (use --cv none)");
                }
                groups.insert(set.groups[i]);
            }
        }
        // Leaving out the only group would leave no still to train on.
        if (groups.size() < 2) {
            throw std::runtime_error("cross-validation by group needs stills of at least two groups (use --cv none)");
        }
        for (const auto& group : groups) {
            plans.push_back(plan_without(sets, group));
        }
    }
    // Added last, with or without cross-validation: groups a and b give the plans a, b, all. Its
    // held_out keeps one empty list per set, so it can still be indexed by set.
    FitPlan all{final_fit_name, StillSelection(sets.size()), StillSelection(sets.size())};
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (std::size_t i = 0; i < sets[s].frames.stills.size(); ++i) {
            all.training[s].push_back(i);
        }
    }
    plans.push_back(std::move(all));
    return plans;
}

}  // namespace host
