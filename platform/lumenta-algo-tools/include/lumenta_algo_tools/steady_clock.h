// Monotonic clock of the algorithm tools; tests may drive it.
#pragma once

#include <chrono>
#include <functional>

namespace AlgoHelpers {

class SteadyClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // std::chrono::steady_clock::now(), or the test source when one is set.
    static time_point now();
    // Replaces the clock with `source`; an empty function restores the real clock.
    static void set_source(std::function<time_point()> source);
};

}  // namespace AlgoHelpers
