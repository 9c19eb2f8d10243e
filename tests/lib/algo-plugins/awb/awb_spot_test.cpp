// Tests of the AWB block's spot measurement: block position, rotation, the 1.5 s window and its result.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "awb_test_config.h"

namespace {

using awb_test::AwbProbe;
using awb_test::make_awb;
using awb_test::push_frame;
using awb_test::stored_gains;
using lumenta_test::push;
using lumenta_test::run;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Block k of a 16 x 12 grid: grey everywhere but in the blocks that `special` names.
block_stat grid(const std::vector<std::pair<std::size_t, std::array<std::uint32_t, 4>>>& special = {}) {
    return awb_test::make_stats(16, 12, [&](std::size_t k) {
        for (const auto& entry : special) {
            if (entry.first == k) {
                return entry.second;
            }
        }
        return std::array<std::uint32_t, 4>{1000, 170, 170, 10};
    });
}

class AwbSpot : public ::testing::Test {
protected:
    // A block past its first run, which ignores the control inputs.
    std::unique_ptr<AwbProbe> started_awb() {
        auto awb = make_awb();
        run(*awb);
        return awb;
    }

    void request(AwbProbe& awb, std::int32_t x, std::int32_t y) {
        push(awb, "ZENTA_CoordX", x);
        push(awb, "ZENTA_CoordY", y);
    }

    void frame(AwbProbe& awb, block_stat stats) {
        time_us += 40000;
        push_frame(awb, std::move(stats), time_us);
    }

    // Gains stored under "wb_manual", as floats.
    std::vector<float> stored_manual() {
        std::vector<float> gains;
        for (double g : stored_gains("wb_manual").value_or(std::vector<double>{})) {
            gains.push_back(static_cast<float>(g));
        }
        return gains;
    }

    lumenta_test::ScopedPStore store;
    awb_test::ScopedSteadyClock clock;
    std::int64_t time_us = 0;
};

TEST_F(AwbSpot, PositionAndRotationSelectTheBlock) {
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::optional<std::int32_t> rotation;
        std::size_t block;
    };
    const Case cases[] = {
        {0, 0, std::nullopt, 0},
        {0, 0, 0, 0},
        {4999, 4999, std::nullopt, 104},  // row 5.9994 -> 6, column 7.9992 -> 8
        {2000, 2000, 180, 173},           // 0.79998: row 9.59976 -> 10, column 12.79968 -> 13
        {2000, 2000, 0, 35},              // 0.20002: row 2.40024 -> 2, column 3.20032 -> 3
        // Positions at or beyond the far edge measure the nearest block of the grid.
        {0, 0, 180, 191},         // row 12, column 16
        {9999, 4999, 0, 111},     // column 16 is not the first block of the next row
        {4999, 9999, 0, 184},     // row 12 lies beyond the statistics
        {-5000, 4999, 0, 96},     // a negative column is the first one
        {99999, -99999, 0, 15},
    };
    for (const Case& c : cases) {
        auto awb = started_awb();
        if (c.rotation) {
            push(*awb, "Rotation", *c.rotation);
        }
        request(*awb, c.x, c.y);
        frame(*awb, grid());
        run(*awb);
        EXPECT_TRUE(awb->spot().active) << c.x << "," << c.y;
        EXPECT_EQ(awb->spot().block, c.block) << c.x << "," << c.y;
    }
}

TEST_F(AwbSpot, UnsupportedRotationIsLoggedAndIgnored) {
    auto awb = started_awb();
    push(*awb, "Rotation", std::int32_t{90});
    request(*awb, 2000, 2000);
    frame(*awb, grid());
    lumenta_test::LogCapture log;
    run(*awb);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "Sensor rotation 90 not supported.");
    EXPECT_EQ(awb->spot().block, 35u);
}

TEST_F(AwbSpot, TheFirstRunIgnoresARequest) {
    auto awb = make_awb();
    request(*awb, 4999, 4999);
    frame(*awb, grid());
    run(*awb);
    EXPECT_FALSE(awb->spot().active);
    run(*awb);
    EXPECT_FALSE(awb->spot().active);
}

TEST_F(AwbSpot, WindowCollectsNewFramesForOneAndAHalfSeconds) {
    auto awb = started_awb();
    auto red_writes = awb_test::count_writes(*awb, "red_balance");
    auto blue_writes = awb_test::count_writes(*awb, "blue_balance");

    request(*awb, 4999, 4999);
    frame(*awb, grid({{104, {900, 200, 100, 10}}}));
    run(*awb);
    clock.advance(milliseconds(1000));
    frame(*awb, grid({{104, {900, 100, 200, 30}}}));
    run(*awb);
    clock.advance(milliseconds(500));
    run(*awb);  // exactly 1.5 s: still open
    EXPECT_TRUE(awb->spot().active);
    clock.advance(nanoseconds(999));
    run(*awb);  // 1.500000999 s counts as 1.5 s: the time is taken in whole microseconds
    EXPECT_TRUE(awb->spot().active);
    EXPECT_EQ(*red_writes, 0);
    EXPECT_FALSE(stored_gains("wb_manual").has_value());

    clock.advance(microseconds(1));
    run(*awb);
    EXPECT_FALSE(awb->spot().active);
    // Count-weighted mean (2000 + 3000) / 40 = 125 and (1000 + 6000) / 40 = 175: g = 212.
    const auto expected = awb_test::expected_gains(125.0, 175.0);
    const std::vector<float> result = stored_manual();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_NEAR(result[0], expected[0], 1e-5);
    EXPECT_NEAR(result[1], expected[1], 1e-5);
    EXPECT_NEAR(result[2], expected[2], 1e-5);
    // Against the reference (4/3, 1, 4/3): red 1.696 / (4/3) = 1.272 gives 65, blue
    // 1.2114 / (4/3) = 0.9086 gives 41.
    EXPECT_EQ(*red_writes, 1);
    EXPECT_EQ(*blue_writes, 1);
    EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "red_balance"), 65);
    EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "blue_balance"), 41);
    // The result does not become the manual gains by itself.
    EXPECT_NE(awb_test::as_list(awb->mode_gains().manual), result);

    // Closed: later frames are not collected and nothing more is published.
    clock.advance(milliseconds(500));
    frame(*awb, grid({{104, {900, 300, 50, 10}}}));
    run(*awb);
    EXPECT_EQ(*red_writes, 1);
    EXPECT_EQ(stored_manual(), result);
}

TEST_F(AwbSpot, NewCoordinatesRestartTheWindowAtTheNewPosition) {
    auto awb = started_awb();
    request(*awb, 0, 0);
    frame(*awb, grid({{0, {900, 300, 50, 10}}}));
    run(*awb);
    clock.advance(milliseconds(1000));
    request(*awb, 4999, 4999);
    frame(*awb, grid({{0, {900, 300, 50, 10}}, {104, {900, 200, 100, 10}}}));
    run(*awb);
    EXPECT_EQ(awb->spot().block, 104u);
    clock.advance(milliseconds(1000));
    run(*awb);  // 2 s after the first request, 1 s after the second
    EXPECT_TRUE(awb->spot().active);
    clock.advance(milliseconds(501));
    run(*awb);
    EXPECT_FALSE(awb->spot().active);
    const auto expected = awb_test::expected_gains(200.0, 100.0);
    const std::vector<float> result = stored_manual();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_NEAR(result[0], expected[0], 1e-5);
    EXPECT_NEAR(result[1], expected[1], 1e-5);
    EXPECT_NEAR(result[2], expected[2], 1e-5);
}

TEST_F(AwbSpot, RequestWithoutStatisticsPublishesTheManualGainsUntilStatisticsArrive) {
    auto awb = started_awb();
    auto red_writes = awb_test::count_writes(*awb, "red_balance");
    request(*awb, 4999, 4999);
    run(*awb);
    run(*awb);
    EXPECT_EQ(*red_writes, 2);
    EXPECT_EQ(stored_manual(), awb_test::as_list(awb->mode_gains().manual));
    EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "red_balance"), 50);
    EXPECT_FALSE(awb->spot().active);

    frame(*awb, grid());
    run(*awb);
    EXPECT_TRUE(awb->spot().active);
    EXPECT_EQ(awb->spot().block, 104u);
    EXPECT_EQ(*red_writes, 2);
}

TEST_F(AwbSpot, StatisticsWithoutTheBlockYieldTheManualGains) {
    block_stat empty = grid();
    empty.blocks = {};
    block_stat short_list = grid();
    short_list.blocks.data.resize(4 * 100);
    short_list.blocks.size = 4 * 100;
    block_stat count_zero = grid({{104, {900, 200, 100, 0}}});
    const std::pair<const char*, block_stat> cases[] = {
        {"empty blocks", empty}, {"blocks list too short", short_list}, {"count 0", count_zero}};
    for (const auto& c : cases) {
        auto awb = started_awb();
        // Manual mode: the statistics stay triggered, so every run offers them again.
        push(*awb, "ZENTA_WhiteBalance", std::string("manual"));
        push(*awb, "ZENTA_BlueBalance", std::int32_t{100});
        run(*awb);
        const std::vector<float> manual = awb_test::as_list(awb->mode_gains().manual);
        std::filesystem::remove(store.path() / "wb_manual.json");
        auto red_writes = awb_test::count_writes(*awb, "red_balance");
        request(*awb, 4999, 4999);
        lumenta_test::push(*awb, "stat_in", c.second);
        run(*awb);
        clock.advance(milliseconds(1600));
        run(*awb);
        EXPECT_FALSE(awb->spot().active) << c.first;
        EXPECT_EQ(*red_writes, 1) << c.first;
        EXPECT_EQ(stored_manual(), manual) << c.first;
        EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "red_balance"), 50) << c.first;
        EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "blue_balance"), 100) << c.first;
    }
}

TEST_F(AwbSpot, FarCornerOfAnOversizedGridReadsNoBlock) {
    auto awb = started_awb();
    push(*awb, "ZENTA_WhiteBalance", std::string("manual"));
    run(*awb);
    // The header claims a 4294967295 x 4294967295 grid; the list holds block 0 only. The far
    // corner lies beyond every index, so it is neither block 0 nor read at all.
    block_stat oversized = awb_test::uniform_stats(1, 1, 200, 100);
    oversized.width = std::numeric_limits<std::uint32_t>::max();
    oversized.height = std::numeric_limits<std::uint32_t>::max();
    request(*awb, 9999, 9999);
    push(*awb, "stat_in", oversized);
    run(*awb);
    EXPECT_TRUE(awb->spot().active);
    EXPECT_EQ(awb->spot().block, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(awb->spot().weight, 0);
}

TEST_F(AwbSpot, ManualGainsBeforeAnyBalanceInputAreTheStoredOnesNotZero) {
    awb_test::store_gains("wb_manual", {2.0, 1.0, 3.0});
    auto awb = started_awb();
    request(*awb, 4999, 4999);
    run(*awb);  // no statistics yet: the manual gains stand in for the result
    EXPECT_EQ(stored_manual(), (std::vector<float>{2.0f, 1.0f, 3.0f}));
}

}  // namespace
