// Rate timer: acceptance by frame time, blending weight, and linear remapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "lumenta_algo_tools/timestamp_timer.h"

namespace {

using AlgoHelpers::TimestampTimer;

// Checks a timer that accepts frames by their microsecond timestamps and derives a blending weight
// from the last two accepted ones, plus a linear remapping function. Most tests walk through
// tables of cases, with a new timer for each case, since every accepted frame changes what the
// next tick and the weight are measured from. Infinite and NaN inputs have their own rows because
// they must give defined results.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct Frame {
    std::int64_t time_us;
    bool accepted;
};

struct TickCase {
    const char* name;
    float rate;
    std::vector<Frame> frames;
};

TEST(TimestampTimer, AcceptsFramesByTheRate) {
    // The order of frames within a row matters. At rate 10, after 100000 was accepted, 250001
    // passes with a gap of 150001; time 100 then lies before it and restarts the timer, so 100
    // again is refused with gap 0 and 100100 passes. In the row of extreme times the difference
    // doesn't fit in a signed 64-bit integer, yet the second frame must be accepted.
    const TickCase cases[] = {
        // 10 per second: at least 100000 us apart.
        {"rate 10", 10.0f,
         {{0, true}, {50000, false}, {99999, false}, {100000, true}, {150000, false}, {250001, true},
          {100, true} /* earlier: restart */, {100, false}, {100100, true}}},
        // 3 per second: 333333.33 us, computed in double.
        {"rate 3", 3.0f, {{1000, true}, {334333, false}, {334334, true}}},
        {"first frame at a negative time", 1.0f, {{-5000000, true}, {-4000001, false}, {-4000000, true}}},
        {"infinite rate", inf, {{0, true}, {0, true}, {1, true}, {1, true}}},
        {"NaN rate", nan, {{0, true}, {0, true}, {7, true}}},
        {"zero rate", 0.0f, {{0, true}, {1, true}, {1, true}}},
        {"negative rate", -5.0f, {{10, true}, {11, true}}},
        {"negative infinite rate", -inf, {{10, true}, {10, true}}},
        {"extreme times", 1.0f,
         {{std::numeric_limits<std::int64_t>::min(), true}, {std::numeric_limits<std::int64_t>::max(), true}}},
    };
    for (const auto& c : cases) {
        TimestampTimer timer(c.rate);
        std::int32_t sequence = 0;
        for (const auto& frame : c.frames) {
            EXPECT_EQ(timer.tick(frame.time_us, sequence), frame.accepted) << c.name << " at " << frame.time_us;
            sequence += 17;  // the frame number plays no part
        }
    }
}

TEST(TimestampTimer, ANewRateCountsFromTheLastAcceptedFrame) {
    TimestampTimer timer(1.0f);
    EXPECT_TRUE(timer.tick(0, 0));
    EXPECT_FALSE(timer.tick(500000, 1));
    timer.set_max_runs_per_second(2.0f);
    // The same time was refused at 1 per second. At 2 per second the gap needed is 500000 us,
    // counted from the accepted frame at 0 and not from the refused one or the change of rate.
    EXPECT_TRUE(timer.tick(500000, 2));
    timer.set_max_runs_per_second(inf);
    EXPECT_TRUE(timer.tick(500001, 3));
}

// 1 - 2^(-dt / h) in double, rounded to float.
float reference_alpha(double dt_s, double half_time) {
    // For example, 1 s with a half time of 0.5 s gives 1 - 2^-2 = 0.75.
    return static_cast<float>(1.0 - std::pow(2.0, -dt_s / half_time));
}

TEST(TimestampTimer, AlphaIsOneAfterTheFirstFrameAndAfterARestart) {
    TimestampTimer timer(inf);
    EXPECT_EQ(timer.get_alpha(1.0f), 1.0f);  // nothing accepted yet
    timer.tick(1000000, 0);
    EXPECT_EQ(timer.get_alpha(0.5f), 1.0f);
    timer.tick(1500000, 1);
    EXPECT_LT(timer.get_alpha(0.5f), 1.0f);
    timer.tick(200000, 2);  // earlier: restart
    EXPECT_EQ(timer.get_alpha(0.5f), 1.0f);
}

struct AlphaCase {
    std::int64_t dt_us;
    float half_time;
    float expected;
};

TEST(TimestampTimer, AlphaFromTheTimeBetweenTheLastTwoAcceptedFrames) {
    // An infinite half time gives weight 0; a zero, negative or NaN one gives 1.
    const AlphaCase cases[] = {
        {500000, 0.5f, 0.5f},
        {1000000, 0.5f, 0.75f},
        {500000, 1.0f, reference_alpha(0.5, 1.0)},
        {33333, 0.3f, reference_alpha(0.033333, static_cast<double>(0.3f))},
        {7, 1e-6f, reference_alpha(7e-6, static_cast<double>(1e-6f))},
        {500000, inf, 0.0f},
        {0, 0.5f, 0.0f},
        {500000, 0.0f, 1.0f},
        {500000, -2.0f, 1.0f},
        {500000, nan, 1.0f},
    };
    for (const auto& c : cases) {
        // The infinite rate accepts every frame, including the second one of the row with a gap of
        // 0.
        TimestampTimer timer(inf);
        timer.tick(40000000, 0);
        timer.tick(40000000 + c.dt_us, 1);
        EXPECT_FLOAT_EQ(timer.get_alpha(c.half_time), c.expected) << "dt " << c.dt_us << " h " << c.half_time;
    }
}

TEST(TimestampTimer, ARefusedFrameLeavesAlphaAsItWas) {
    TimestampTimer timer(10.0f);
    timer.tick(0, 0);
    timer.tick(200000, 1);
    const float alpha = timer.get_alpha(1.0f);
    // Only 50000 us have passed of the 100000 needed, so the weight must still come from the 0.2 s
    // between the first two frames.
    EXPECT_FALSE(timer.tick(250000, 2));
    EXPECT_EQ(timer.get_alpha(1.0f), alpha);
    EXPECT_FLOAT_EQ(alpha, reference_alpha(0.2, 1.0));
}

struct RemapCase {
    float x, x0, x1, y0, y1, expected;
};

TEST(Remap, MapsLinearlyInSinglePrecision) {
    const RemapCase cases[] = {
        {2.5f, 2.0f, 3.0f, 10.0f, 20.0f, 15.0f},
        {2.0f, 2.0f, 3.0f, 10.0f, 20.0f, 10.0f},
        {0.25f, 0.0f, 1.0f, 8.0f, 0.0f, 6.0f},
        {-1.0f, -2.0f, 2.0f, -4.0f, 4.0f, -2.0f},
        // Product before quotient: (1 * 41) / 41 is exactly 1, 1/41 * 41 would not be.
        {1.0f, 0.0f, 41.0f, 0.0f, 41.0f, 1.0f},
        {3.0f, 0.0f, 10.0f, 0.0f, 7.0f, 2.1f},
    };
    for (const auto& c : cases) {
        // Exact comparison is intended, as the results must match to the last bit. In the last row
        // 3 * 7 and 10 are exact, so the single division rounds to the same float as the literal
        // 2.1f.
        EXPECT_EQ(AlgoHelpers::remap(c.x, c.x0, c.x1, c.y0, c.y1), c.expected) << c.x << " in " << c.x0 << ".." << c.x1;
    }
}

}  // namespace
