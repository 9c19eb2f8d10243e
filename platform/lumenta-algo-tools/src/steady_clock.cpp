// Monotonic clock with a replaceable source for tests.
#include "lumenta_algo_tools/steady_clock.h"

#include <utility>

namespace AlgoHelpers {

namespace {

std::function<SteadyClock::time_point()>& clock_source() {
    static std::function<SteadyClock::time_point()> source;
    return source;
}

}  // namespace

SteadyClock::time_point SteadyClock::now() {
    const auto& source = clock_source();
    return source ? source() : std::chrono::steady_clock::now();
}

void SteadyClock::set_source(std::function<time_point()> source) { clock_source() = std::move(source); }

}  // namespace AlgoHelpers
