// Monotonic clock of the current platform context, with a replaceable source for tests.
#include "lumenta_algo_tools/steady_clock.h"

#include <utility>

#include "lumenta/platform_context.h"

namespace AlgoHelpers {

SteadyClock::time_point SteadyClock::now() {
    const auto& source = Lumenta::PlatformContext::current().clock_source();
    return source ? source() : std::chrono::steady_clock::now();
}

void SteadyClock::set_source(std::function<time_point()> source) {
    Lumenta::PlatformContext::current().set_clock_source(std::move(source));
}

}  // namespace AlgoHelpers
