// The Wilcoxon signed-rank test of paired errors of two runs: is one run's error smaller?
#include "score/paired_test.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "base/statistics.h"

namespace host {

namespace {

// Tests whether paired errors differ by more than chance. wilcoxon_signed_rank takes the
// differences b - a, sets equal pairs aside and passes the rest to rank_differences, whose
// SignedRanks feed either the exact or the normal p-value. Ranks stay doubled on the way so that
// shared ranks such as 2.5 remain integers and can index a table; only the normal formula halves
// the sum again. Both p-value functions expect at least one rank.
struct SignedRanks {
    std::vector<std::uint64_t> doubled_ranks;  // twice the mid-rank of each |difference|, so whole numbers
    std::uint64_t doubled_positive_sum = 0;    // twice the rank sum of the positive differences
    double tie_correction = 0.0;               // sum of t^3 - t over groups of t equal |differences|
};

// Differences must be neither zero nor NaN. For -1, 2, 2, -3 the doubled ranks are 2, 5, 5, 8, the
// doubled positive sum is 10 and the tie correction is 2^3 - 2 = 6.
SignedRanks rank_differences(std::vector<double> differences) {
    std::sort(differences.begin(), differences.end(),
              [](double x, double y) { return std::fabs(x) < std::fabs(y); });
    SignedRanks ranks;
    ranks.doubled_ranks.resize(differences.size());
    for (std::size_t first = 0; first < differences.size();) {
        std::size_t end = first + 1;
        while (end < differences.size() && std::fabs(differences[end]) == std::fabs(differences[first])) {
            ++end;
        }
        // Ranks first + 1 .. end share their mean; doubled: first + 1 + end.
        const std::uint64_t doubled = first + 1 + end;
        for (std::size_t i = first; i < end; ++i) {
            ranks.doubled_ranks[i] = doubled;
            if (differences[i] > 0.0) {
                ranks.doubled_positive_sum += doubled;
            }
        }
        const auto tied = static_cast<double>(end - first);
        // A group of one adds 1 - 1 = 0, so only real ties count.
        ranks.tie_correction += tied * tied * tied - tied;
        first = end;
    }
    return ranks;
}

// The distribution of the doubled positive rank sum when each sign is + or - with equal odds.
double exact_p_value(const SignedRanks& ranks) {
    std::uint64_t total = 0;
    for (const auto rank : ranks.doubled_ranks) {
        total += rank;
    }
    // Entry s will hold the probability of a doubled sum s. For n ranks the total is n(n + 1), so
    // 300 ranks need 90301 entries.
    std::vector<double> probability(total + 1, 0.0);
    probability[0] = 1.0;
    std::uint64_t reach = 0;
    for (const auto rank : ranks.doubled_ranks) {
        reach += rank;
        // Runs downwards so that probability[sum - rank] still has its value from before this
        // rank. A doubled rank is at least 2, so the unsigned counter cannot wrap.
        for (std::uint64_t sum = reach; sum >= rank; --sum) {
            probability[sum] = 0.5 * (probability[sum] + probability[sum - rank]);
        }
        // Sums below the rank arise only when its sign is negative. They are halved after the loop
        // above, which still reads their old values.
        for (std::uint64_t sum = rank; sum-- > 0;) {
            probability[sum] *= 0.5;
        }
    }
    const std::uint64_t observed = ranks.doubled_positive_sum;
    double at_most = 0.0;
    double at_least = 0.0;
    for (std::uint64_t sum = 0; sum <= total; ++sum) {
        at_most += sum <= observed ? probability[sum] : 0.0;
        at_least += sum >= observed ? probability[sum] : 0.0;
    }
    // Both tails include the observed sum, so the doubled one may exceed 1 and is capped. Five
    // positive differences without ties reach the top sum 30 with probability 1/32, giving p =
    // 0.0625.
    return std::min(1.0, 2.0 * std::min(at_most, at_least));
}

double normal_p_value(const SignedRanks& ranks) {
    const auto n = static_cast<double>(ranks.doubled_ranks.size());
    const double mean = n * (n + 1.0) / 4.0;
    const double variance = n * (n + 1.0) * (2.0 * n + 1.0) / 24.0 - ranks.tie_correction / 48.0;
    const double positive_sum = static_cast<double>(ranks.doubled_positive_sum) / 2.0;
    // The continuity correction of 0.5 is not allowed to push the distance below zero. With 400
    // untied ranks and a positive sum of 45000, the mean is 40100, z is about 2.12 and p about
    // 0.034.
    const double z = std::max(0.0, std::fabs(positive_sum - mean) - 0.5) / std::sqrt(variance);
    return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}

}  // namespace

PairedTest wilcoxon_signed_rank(const std::vector<double>& a, const std::vector<double>& b, std::size_t exact_limit) {
    if (a.size() != b.size()) {
        throw std::invalid_argument("paired test: " + std::to_string(a.size()) + " errors against " +
                                    std::to_string(b.size()));
    }
    PairedTest test;
    test.pairs = a.size();
    std::vector<double> all_differences;
    std::vector<double> differences;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double difference = b[i] - a[i];
        all_differences.push_back(difference);
        if (difference == 0.0) {
            ++test.ties;
            continue;
        }
        // The difference is b - a, so a positive one means that a has the smaller error.
        ++(difference > 0.0 ? test.a_better : test.b_better);
        differences.push_back(difference);
    }
    // Sorted with the ties included, as the median covers all pairs, unlike the ranks.
    std::sort(all_differences.begin(), all_differences.end());
    test.median_difference = percentile(all_differences, 50.0);
    // Keeps the default p-value of 1 and spares normal_p_value a division by a zero variance.
    if (differences.empty()) {
        return test;
    }
    const SignedRanks ranks = rank_differences(std::move(differences));
    // The limit counts differing pairs only: 310 pairs with 15 ties leave 295, which the default
    // limit of 300 still tests exactly.
    test.p_value = ranks.doubled_ranks.size() <= exact_limit ? exact_p_value(ranks) : normal_p_value(ranks);
    return test;
}

}  // namespace host
