// Tests of the AWB block's modes: selection by name, hold, manual, fixed, and persistence at destruction.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "awb_test_config.h"
#include "lumenta_algo_tools/debug_data.h"

namespace {

using awb_test::as_list;
using awb_test::AwbProbe;
using awb_test::make_awb;
using awb_test::published_gains;
using awb_test::stored_gains;
using lumenta_test::push;
using lumenta_test::run;
using Mode = AwbProbe::Mode;

using awb_test::five_illuminants;

// Drives one AWB block per case through its input ports and checks the mode it enters, the gains
// it publishes and the entries it leaves in the store. A test pushes values, calls run so that the
// block takes them, then reads the result from the awb_gains port, the block's state or the stored
// entries. The first run applies a pushed mode but ignores balance inputs, so tests of those
// inputs run the block once beforehand. The order of runs and destruction matters too, because
// entering hold after a run and destroying a block outside hold both write "wb_hold".
class AwbModes : public ::testing::Test {
protected:
    // The debug data is one process-wide instance, so it is cleared on both sides of a test to
    // keep recorded values from reaching the next one.
    void SetUp() override { DebugDataInternal::get_instance().clear(); }
    void TearDown() override { DebugDataInternal::get_instance().clear(); }

    // Pushes the mode name and runs once; that same run already publishes the gains of the new
    // mode. On a fresh block this is also the first run, which decides where hold takes its gains
    // from.
    void select(AwbProbe& awb, const std::string& name) {
        push(awb, "ZENTA_WhiteBalance", name);
        run(awb);
    }

    // A block may write to the store while it is destroyed. As a fixture member, the store
    // outlives the blocks held as locals of a test body.
    lumenta_test::ScopedPStore store;
};

// The fixed modes narrow the outdoor set to one source: "fixed_indoor" expects 3000K at the
// outdoor 0.42, not the indoor 0.41.
TEST_F(AwbModes, ModeNamesSelectModesAndLightSources) {
    struct Case {
        const char* name;
        Mode mode;
        const char* wb_mode;
        std::vector<std::string> names;
        std::vector<float> wb_r;
    };
    // Both lists repeat the "wb_r" values of indoor_set() and outdoor_set() and must change with
    // them. The two sets share their illuminant names, so the red values are what tells them
    // apart.
    const std::vector<float> indoor_r{0.31f, 0.29f, 0.41f, 0.37f, 0.44f};
    const std::vector<float> outdoor_r{0.30f, 0.28f, 0.42f, 0.38f, 0.45f};
    const Case cases[] = {
        {"auto_indoor", Mode::AUTO_INDOOR, "indoor", five_illuminants, indoor_r},
        {"auto_outdoor", Mode::AUTO_OUTDOOR, "outdoor", five_illuminants, outdoor_r},
        {"fixed_outdoor1", Mode::FIXED, "fixed_outdoor1", {"D55"}, {0.30f}},
        {"fixed_outdoor2", Mode::FIXED, "fixed_outdoor2", {"D65"}, {0.28f}},
        {"fixed_indoor", Mode::FIXED, "fixed_indoor", {"3000K"}, {0.42f}},
        {"fixed_fluor1", Mode::FIXED, "fixed_fluor1", {"F11"}, {0.38f}},
        {"fixed_fluor2", Mode::FIXED, "fixed_fluor2", {"F12"}, {0.45f}},
        // Manual leaves the analyzer with the set of construction.
        {"manual", Mode::MANUAL, "outdoor", five_illuminants, outdoor_r},
        // Names are matched exactly; anything else is the indoor automatic mode.
        {"Manual", Mode::AUTO_INDOOR, "indoor", five_illuminants, indoor_r},
        {"AUTO_OUTDOOR", Mode::AUTO_INDOOR, "indoor", five_illuminants, indoor_r},
        {"sunny", Mode::AUTO_INDOOR, "indoor", five_illuminants, indoor_r},
        {"", Mode::AUTO_INDOOR, "indoor", five_illuminants, indoor_r},
    };
    for (const Case& c : cases) {
        // The manual row needs a new block: one reused from the row before would still hold the
        // single source F12.
        auto awb = make_awb();
        select(*awb, c.name);
        EXPECT_EQ(awb->white_balance_mode(), c.mode) << c.name;
        EXPECT_EQ(awb->light_sources().wb_mode, c.wb_mode) << c.name;
        EXPECT_EQ(awb->light_sources().names, c.names) << c.name;
        EXPECT_EQ(awb->light_sources().wb_r_light, c.wb_r) << c.name;
        EXPECT_EQ(awb->light_sources().wb_b_light.size(), c.names.size()) << c.name;
    }
}

// With nothing published yet there is nothing to freeze, so hold reads "wb_hold". The three values
// are exact in single precision, which allows the exact comparison.
TEST_F(AwbModes, HoldBeforeTheFirstRunRestoresTheStoredGains) {
    awb_test::store_gains("wb_hold", {1.5, 1.0, 2.0});
    auto awb = make_awb();
    select(*awb, "hold");
    EXPECT_EQ(awb->white_balance_mode(), Mode::HOLD);
    EXPECT_EQ(as_list(awb->mode_gains().hold), (std::vector<float>{1.5f, 1.0f, 2.0f}));
    EXPECT_EQ(as_list(published_gains(*awb)), (std::vector<float>{1.5f, 1.0f, 2.0f}));
}

TEST_F(AwbModes, HoldBeforeTheFirstRunWithNothingStoredFallsBackToAutoIndoor) {
    // Capturing starts before the block is built, so the single expected line also shows that
    // construction logs nothing.
    lumenta_test::LogCapture log;
    auto awb = make_awb();
    select(*awb, "hold");
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].text, "Failed to retrieve stored white balance gains.");
    EXPECT_EQ(awb->white_balance_mode(), Mode::AUTO_INDOOR);
    EXPECT_EQ(awb->light_sources().wb_mode, "indoor");
    // No statistics were delivered, so the automatic mode publishes the reference gains.
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(awb->mode_gains().reference));
}

TEST_F(AwbModes, HoldAfterRunsFreezesAndStoresTheLastPublishedGains) {
    auto awb = make_awb();
    // This run uses up the first run, in which the red value pushed next would have been ignored.
    select(*awb, "manual");
    push(*awb, "ZENTA_RedBalance", std::int32_t{100});
    run(*awb);
    const awb_gains last = published_gains(*awb);
    // Red 100 gives 8 times the reference red gain.
    EXPECT_FLOAT_EQ(last.r, 8.0f * 4.0f / 3.0f);

    // Once something has been published, hold freezes those gains instead of reading the store,
    // and writes them on entry.
    select(*awb, "hold");
    EXPECT_EQ(awb->white_balance_mode(), Mode::HOLD);
    EXPECT_EQ(as_list(awb->mode_gains().hold), as_list(last));
    EXPECT_EQ(stored_gains("wb_hold"), awb_test::widened(last));

    // Later balance inputs change the manual gains but not the held ones.
    push(*awb, "ZENTA_BlueBalance", std::int32_t{0});
    run(*awb);
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(last));
    // Shows that the blue input really was taken during hold; otherwise the unchanged output above
    // would prove nothing.
    EXPECT_NE(as_list(awb->mode_gains().manual), as_list(last));
}

TEST_F(AwbModes, DestructionAfterARunStoresTheLastPublishedGains) {
    // The entry has to exist before the block is built, since the manual gains are loaded at
    // construction.
    awb_test::store_gains("wb_manual", {2.0, 1.0, 3.0});
    auto awb = make_awb();
    select(*awb, "manual");
    // The manual run has already published (2, 1, 3); this second run replaces them, so the stored
    // entry must come from the latest run.
    select(*awb, "auto_outdoor");
    // Copied by value, because the port it is read from goes away with the block.
    const awb_gains last = published_gains(*awb);
    awb.reset();
    EXPECT_EQ(stored_gains("wb_hold"), awb_test::widened(last));
}

TEST_F(AwbModes, DestructionBeforeAnyRunStoresNothing) {
    make_awb().reset();
    EXPECT_FALSE(stored_gains("wb_hold").has_value());
}

TEST_F(AwbModes, DestructionInHoldStoresNothing) {
    auto awb = make_awb();
    // Without this run, hold would look for stored gains, find none and fall back to the indoor
    // automatic mode.
    run(*awb);
    select(*awb, "hold");
    // Mark the entry: a write at destruction would replace it.
    awb_test::store_gains("wb_hold", {7.0, 1.0, 7.0});
    // Staying in hold must not rewrite the entry either, so the mark has to survive this run as
    // well as the destruction.
    run(*awb);
    awb.reset();
    EXPECT_EQ(stored_gains("wb_hold"), (std::vector<double>{7.0, 1.0, 7.0}));
}

TEST_F(AwbModes, ManualPublishesTheManualGainsAndNoDebugValues) {
    awb_test::store_gains("wb_manual", {2.0, 1.0, 3.0});
    auto awb = make_awb();
    // Discards the changes recorded so far, so that the final check sees just the two manual runs.
    DebugDataInternal::get_instance().take_changes();
    select(*awb, "manual");
    EXPECT_EQ(as_list(published_gains(*awb)), (std::vector<float>{2.0f, 1.0f, 3.0f}));
    run(*awb);
    EXPECT_EQ(as_list(published_gains(*awb)), (std::vector<float>{2.0f, 1.0f, 3.0f}));
    EXPECT_TRUE(DebugDataInternal::get_instance().take_changes().empty());
}

TEST_F(AwbModes, ManualWithNothingStoredUsesTheReferenceGains) {
    auto awb = make_awb();
    select(*awb, "manual");
    EXPECT_EQ(as_list(awb->mode_gains().manual), as_list(awb->mode_gains().reference));
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(awb->mode_gains().reference));
}

TEST_F(AwbModes, AutomaticModesPublishGainsAndDebugValuesEveryRun) {
    auto awb = make_awb();
    auto& debug = DebugDataInternal::get_instance();
    for (int i = 0; i < 3; ++i) {
        // Emptied before each run, so the keys below belong to one run. The list comparison fixes
        // their order as well as their presence.
        debug.take_changes();
        EXPECT_TRUE(run(*awb));
        const awb_gains gains = published_gains(*awb);
        std::vector<std::string> keys;
        for (const auto& change : debug.take_changes()) {
            keys.push_back(change.first);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"awb_gain_r", "awb_gain_g", "awb_gain_b", "awb_gains", "awb_rb"}));
        EXPECT_EQ(debug.get<float>("awb_gain_r"), gains.r);
        EXPECT_EQ(debug.get<float>("awb_gain_g"), gains.g);
        EXPECT_EQ(debug.get<float>("awb_gain_b"), gains.b);
        EXPECT_EQ(debug.get<float>("awb_rb"), gains.r / gains.b);
    }
}

// The configured half-time of 0 lets a single frame replace the estimate completely; with a longer
// one the gains would lie between the old and the new estimate.
TEST_F(AwbModes, AutomaticGainsFollowTheAnalysedStatistics) {
    auto awb = make_awb();
    select(*awb, "auto_outdoor");
    // Every block at D65 (0.28, 0.33), which lies on the map.
    awb_test::push_frame(*awb, awb_test::uniform_stats(16, 12, 143, 169), 1000);
    run(*awb);
    // Green is 512 - 143 - 169 = 200, the largest channel, so the gains are about (200/143, 1,
    // 200/169) = (1.399, 1, 1.183).
    const auto expected = awb_test::expected_gains(143.0, 169.0);
    const awb_gains gains = published_gains(*awb);
    EXPECT_NEAR(gains.r, expected[0], 1e-4);
    EXPECT_NEAR(gains.g, expected[1], 1e-4);
    EXPECT_NEAR(gains.b, expected[2], 1e-4);
}

TEST_F(AwbModes, BalanceInputsChangeTheManualGainsInEveryMode) {
    auto awb = make_awb();
    push(*awb, "ZENTA_RedBalance", std::int32_t{100});
    run(*awb);  // the first run ignores the balance inputs
    EXPECT_FALSE(stored_gains("wb_manual").has_value());
    const awb_gains automatic = published_gains(*awb);

    // Pushed again because the first run dropped the earlier value instead of keeping it for
    // later.
    push(*awb, "ZENTA_RedBalance", std::int32_t{100});
    run(*awb);
    // Red 100 with blue holding no value (50): 8 times the reference red gain; the reference
    // green gain 1.0 stays the smallest.
    const awb_gains& reference = awb->mode_gains().reference;
    const std::vector<float> expected{8.0f * reference.r, reference.g, reference.b};
    EXPECT_EQ(as_list(awb->mode_gains().manual), expected);
    EXPECT_EQ(stored_gains("wb_manual"), awb_test::widened(awb->mode_gains().manual));
    // The new manual gains are computed and stored at once, but the automatic mode goes on
    // publishing its own.
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(automatic));

    select(*awb, "manual");
    EXPECT_EQ(as_list(published_gains(*awb)), expected);
}

TEST_F(AwbModes, FixedModePullsTheEstimateOntoTheRadiusAroundTheSource) {
    auto awb = make_awb();
    select(*awb, "fixed_outdoor1");
    // D55 at (0.3, 0.3) and the estimate at (0.35, 0.35): distance 0.2 along v, so the point
    // moves to (0.3125, 0.3125) = (160, 160): g = 192 and gains (1.2, 1.0, 1.2).
    awb->seed_estimate(0.35f * 512.0f, 0.35f * 512.0f);
    // The scale is 0.05 / 0.2 = 0.25, so each offset of 0.05 shrinks to 0.0125. No frame is
    // pending, so the run works on the seeded estimate.
    run(*awb);
    const awb_gains pulled = published_gains(*awb);
    EXPECT_NEAR(pulled.r, 1.2f, 1e-5);
    EXPECT_EQ(pulled.g, 1.0f);
    EXPECT_NEAR(pulled.b, 1.2f, 1e-5);

    // Within 0.05 of the source (distance 0.04) the estimate is used as it is.
    awb->seed_estimate(0.31f * 512.0f, 0.31f * 512.0f);
    run(*awb);
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(awb->base_gains(0.31f * 512.0f, 0.31f * 512.0f)));
    EXPECT_EQ(awb->estimate().r_coord, 0.31f * 512.0f);
}

TEST_F(AwbModes, FixedModePullRoundsEachCoordinateOnce) {
    auto awb = make_awb();
    select(*awb, "fixed_outdoor1");
    const float r0 = 0.3f;
    const float b0 = 0.3f;
    // Estimates whose pulled point differs by one unit in the last place when s x (ru - r0) is
    // rounded before r0 is added.
    const std::pair<float, float> estimates[] = {{107.0f, 148.0f}, {128.0f, 170.0f}, {149.0f, 126.0f},
                                                 {184.0f, 214.0f}};
    for (const auto& [r, b] : estimates) {
        const float ru = r / 512.0f;
        const float bu = b / 512.0f;
        // chromaticity_distance returns a squared distance, hence the root. The scale shortens the
        // offset from the source to a length of 0.05.
        const float s = 0.05f / std::sqrt(AwbProbe::chromaticity_distance(ru, bu, r0, b0));
        // The product and the sum are exact in double precision for these estimates, so
        // one rounding to float gives the fused result.
        const float pulled_r = static_cast<float>(double{s} * double{ru - r0} + double{r0});
        const float pulled_b = static_cast<float>(double{s} * double{bu - b0} + double{b0});
        awb->seed_estimate(r, b);
        run(*awb);
        // Compared exactly, as a tolerance would hide a difference in the last place. Multiplying
        // by 512, a power of two, adds no rounding of its own.
        EXPECT_EQ(as_list(published_gains(*awb)), as_list(awb->base_gains(pulled_r * 512.0f, pulled_b * 512.0f)))
            << r << ", " << b;
    }
}

TEST_F(AwbModes, FixedModeWithOtherThanOneLightSourceFailsTheRun) {
    // The fixed mode applied by a reconfigure before the first run, its trigger taken, so
    // that the run that fails is the block's first.
    auto awb = make_awb();
    lumenta_test::push(*awb, "ZENTA_WhiteBalance", std::string("fixed_outdoor2"));
    awb->reconfigure(awb->get_configuration(), Lumenta::BlockConfiguration());
    // Clears the trigger; a run that still saw it would select the mode again and reload the
    // single source over the two copied in below.
    awb->get_inport("ZENTA_WhiteBalance")->reset(true);
    ASSERT_EQ(awb->white_balance_mode(), Mode::FIXED);
    // A copy, since its fields are passed back while the block's own sources are being replaced.
    // Just the red list grows to two entries, which is enough to fail the check.
    const auto loaded = awb->light_sources();
    awb->copy_light_sources({{0.28f, 0.30f}, loaded.wb_b_light, loaded.std_dev, loaded.weight, loaded.names,
                             loaded.wb_mode});
    try {
        run(*awb);
        ADD_FAILURE() << "run did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "AWB: Fixed wb mode should only have a single light source defined.");
    }
    // A run that throws does not count as completed.
    EXPECT_FALSE(awb->has_completed_run());
}

TEST_F(AwbModes, StoreFailureAtDestructionIsLoggedNotThrown) {
    auto awb = make_awb();
    // A block that never ran stores nothing at destruction, so without this run there would be no
    // write to fail.
    run(*awb);
    // A regular file where the store's directory should be makes every write fail.
    std::filesystem::remove_all(store.path());
    std::ofstream(store.path()) << "not a directory";
    lumenta_test::LogCapture log;
    EXPECT_NO_THROW(awb.reset());
    // The store's own line naming the entry, then the block's two lines.
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_NE(lines[0].text.find("entry 'wb_hold'"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[1].level, 1);
    EXPECT_EQ(lines[1].text, "Failed to store gains.");
    EXPECT_EQ(lines[2].level, 4);
    // rfind with position 0 tests for a prefix. The reason that follows comes from the failed
    // write and is left open.
    EXPECT_EQ(lines[2].text.rfind("Failed to save file 'wb_hold' in pstore '" + store.path().string() + "' reason '", 0),
              0u)
        << lines[2].text;
}

}  // namespace
