// Monotonic clock of the algorithm tools, per platform context; tests may drive it.
#pragma once

#include <chrono>
#include <functional>

namespace AlgoHelpers {

class SteadyClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // std::chrono::steady_clock::now(), or the source set in the current Lumenta::PlatformContext.
    static time_point now();
    // Replaces the current context's clock with `source`; an empty function restores the real clock.
    static void set_source(std::function<time_point()> source);
};

}  // namespace AlgoHelpers
