// Steady clock: a test source replaces the real clock until it is removed.
#include <gtest/gtest.h>

#include "lumenta_algo_tools/steady_clock.h"

namespace {

using AlgoHelpers::SteadyClock;

TEST(SteadyClock, FollowsATestSourceAndReturnsToTheRealClock) {
    const auto fake = SteadyClock::time_point(std::chrono::microseconds(123456));
    SteadyClock::set_source([fake] { return fake; });
    EXPECT_EQ(SteadyClock::now(), fake);
    SteadyClock::set_source({});
    const auto before = std::chrono::steady_clock::now();
    const auto now = SteadyClock::now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::chrono::steady_clock::now());
}

}  // namespace
