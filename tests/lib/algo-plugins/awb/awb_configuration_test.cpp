// Tests of the AWB block's construction and configuration: ports, light-source sets, reference gains, refusals.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "awb_test_config.h"
#include "lumenta/registry.h"

namespace {

using awb_test::AwbProbe;
using awb_test::config_of;
using awb_test::full_config;
using awb_test::full_config_json;
using awb_test::make_awb;
using Mode = AwbProbe::Mode;

using awb_test::five_illuminants;

// Googletest builds a fresh fixture for each test, so `store` exists before the test body starts.
// The blocks are locals of the body and are destroyed before it.
class AwbConfiguration : public ::testing::Test {
protected:
    lumenta_test::ScopedPStore store;
};

// Expects the exception text of `action` to be `message`.
template <typename Exception, typename Action>
void expect_refusal(Action action, const std::string& message) {
    // `Exception` cannot be deduced and has to be named by the caller. An exception of an
    // unrelated type is not caught here and leaves the helper, while a class derived from
    // `Exception` is accepted if its text matches. Both failures recorded here are non-fatal, so
    // the caller's checks of the state afterwards still run.
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& error) {
        // Converting to std::string compares the characters; two `const char*` would be compared
        // by address.
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST_F(AwbConfiguration, PortsInOrderWithTheirDataTypes) {
    auto awb = make_awb();
    const std::vector<std::pair<std::string, std::string>> inports{
        {"stat_in", "/prefix/well-known.aua10iuuu(iiuu)/block_stat"},
        {"block_stat_w_map", "/prefix/well-known.uuivy/weight_map"},
        {"sensor_raw_properties", "/prefix/well-known.vfvfvivfvfvfvfvf/sensor_raw_properties"},
        {"frame_time_in", "/prefix/well-known.xi/frame_timestamp"},
        {"ZENTA_WhiteBalance", "/prefix/well-known.s/string"},
        {"ZENTA_RedBalance", "/prefix/well-known.i/int"},
        {"ZENTA_BlueBalance", "/prefix/well-known.i/int"},
        {"ZENTA_CoordX", "/prefix/well-known.i/int"},
        {"ZENTA_CoordY", "/prefix/well-known.i/int"},
        {"Rotation", "/prefix/well-known.i/int"},
    };
    const std::vector<std::pair<std::string, std::string>> outports{
        {"red_balance", "/prefix/well-known.i/int"},
        {"blue_balance", "/prefix/well-known.i/int"},
        {"awb_gains", "/prefix/well-known.fff/awb_gains"},
    };
    // Name and data type are collected in the order the block reports them. Comparing whole
    // vectors therefore also catches a port that is added, dropped or moved.
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& info : awb->get_inports_info()) {
        seen.emplace_back(info.name, info.datatype);
    }
    EXPECT_EQ(seen, inports);
    seen.clear();
    for (const auto& info : awb->get_outports_info()) {
        seen.emplace_back(info.name, info.datatype);
    }
    EXPECT_EQ(seen, outports);
    // The six control in-ports are cleared by the host after each run.
    for (std::size_t i = 4; i < inports.size(); ++i) {
        // Index 4 is ZENTA_WhiteBalance. The four data ports ahead of it are not covered by this
        // loop, so an in-port inserted before it means the start index has to move too.
        EXPECT_TRUE(awb->get_inport(inports[i].first)->clears_trigger_after_run()) << inports[i].first;
    }
}

TEST_F(AwbConfiguration, ConstructionLoadsTheOutdoorSetInAutoIndoorMode) {
    auto awb = make_awb();
    EXPECT_EQ(awb->white_balance_mode(), Mode::AUTO_INDOOR);
    // Mode and loaded lists differ at this point: the mode is the indoor one while the analyzer
    // holds the outdoor lists. The indoor set is held by the block beside them, as the checks of
    // `indoor_set` show.
    EXPECT_EQ(awb->light_sources().wb_mode, "outdoor");
    EXPECT_EQ(awb->light_sources().names, five_illuminants);
    EXPECT_EQ(awb->light_sources().wb_r_light, (std::vector<float>{0.30f, 0.28f, 0.42f, 0.38f, 0.45f}));
    EXPECT_EQ(awb->light_sources().std_dev, std::vector<float>(5, 0.02f));
    EXPECT_EQ(awb->indoor_set().name, "indoor");
    EXPECT_EQ(awb->indoor_set().weight, (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(awb->outdoor_set().name, "outdoor");
    EXPECT_EQ(awb->outdoor_set().illuminants, five_illuminants);
    EXPECT_FLOAT_EQ(awb->configuration().wmap_delta, 0.01f);
}

TEST_F(AwbConfiguration, ReferenceGainsAndEstimateComeFromD55) {
    auto awb = make_awb();
    // D55 at (0.3, 0.3): r = b = 153.6, g = 204.8, both gains 204.8 / 153.6.
    EXPECT_EQ(awb->estimate().r_coord, 153.6f);
    EXPECT_EQ(awb->estimate().b_coord, 153.6f);
    // g is what r and b leave of 512: 512 - 153.6 - 153.6 = 204.8. Each gain is g over its
    // channel, which gives 4/3 for red and blue and 1 for green.
    EXPECT_FLOAT_EQ(awb->mode_gains().reference.r, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(awb->mode_gains().reference.g, 1.0f);
    EXPECT_FLOAT_EQ(awb->mode_gains().reference.b, 4.0f / 3.0f);
    // With nothing stored under "wb_manual" the balance outputs are those of the reference.
    ASSERT_NE(lumenta_test::output<std::int32_t>(*awb, "red_balance"), nullptr);
    // The balances are read before this test runs the block, so they must have been written by
    // then. The assertion above ends the test on a null output instead of dereferencing it.
    EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "red_balance"), 50);
    EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "blue_balance"), 50);
    // Until a frame is analysed the automatic modes publish exactly the reference gains.
    lumenta_test::run(*awb);
    // No statistics were pushed before this run, so there is nothing to estimate from. The lists
    // are compared exactly because the published gains should be the stored reference itself, not
    // a recomputed value.
    EXPECT_EQ(awb_test::as_list(awb_test::published_gains(*awb)), awb_test::as_list(awb->mode_gains().reference));
}

TEST_F(AwbConfiguration, FirstOfTwoD55IsTheReferenceAndTheFixedSource) {
    auto json = full_config_json();
    // All five lists grow to six entries together, since lists of different lengths are refused.
    // F12 stays among the names because an outdoor set without it is refused as well.
    json["outdoor"]["wb_r"] = {0.30, 0.28, 0.42, 0.38, 0.45, 0.25};
    json["outdoor"]["wb_b"] = {0.30, 0.33, 0.20, 0.24, 0.18, 0.25};
    json["outdoor"]["std"] = {0.02, 0.02, 0.02, 0.02, 0.02, 0.05};
    json["outdoor"]["weight"] = {1.0, 1.0, 1.0, 1.0, 1.0, 0.7};
    json["outdoor"]["illuminants"] = {"D65", "3000K", "D55", "F11", "F12", "D55"};
    auto awb = make_awb(config_of(json));
    // Position 2 holds the first D55: (0.42, 0.20).
    EXPECT_EQ(awb->estimate().r_coord, 0.42f * 512.0f);
    // The second D55 lies at (0.25, 0.25), so choosing the last match would give 128 for both
    // coordinates instead of about 215.04 and 102.4.
    EXPECT_EQ(awb->estimate().b_coord, 0.20f * 512.0f);
    lumenta_test::push(*awb, "ZENTA_WhiteBalance", std::string("fixed_outdoor1"));
    lumenta_test::run(*awb);
    // The fixed mode cuts the lists down to one source. The two D55 entries also differ in spread,
    // 0.02 against 0.05, so the check of `std_dev` shows as well which one was taken.
    EXPECT_EQ(awb->light_sources().wb_r_light, std::vector<float>{0.42f});
    EXPECT_EQ(awb->light_sources().wb_b_light, std::vector<float>{0.20f});
    EXPECT_EQ(awb->light_sources().std_dev, std::vector<float>{0.02f});
    EXPECT_EQ(awb->light_sources().names, std::vector<std::string>{"D55"});
}

// A new configuration that differs from the full one everywhere the refusals look.
nlohmann::json changed_config_json() {
    // The indoor set shrinks from five sources to three with new names. The outdoor set keeps its
    // names, but its D55 moves from (0.30, 0.30) to (0.25, 0.35). A reference or estimate taken
    // from it would thus differ from the old one, with r at 128 instead of 153.6.
    auto json = full_config_json();
    json["imagetool_debug"] = false;  // later reconfigurations get no defaults
    json["indoor"]["std"] = {0.04, 0.04, 0.04};
    json["indoor"]["weight"] = {1.0, 1.0, 1.0};
    json["indoor"]["wb_r"] = {0.30, 0.40, 0.50};
    json["indoor"]["wb_b"] = {0.30, 0.20, 0.10};
    json["indoor"]["illuminants"] = {"A", "B", "C"};
    json["outdoor"]["wb_r"] = {0.25, 0.28, 0.42, 0.38, 0.45};
    json["outdoor"]["wb_b"] = {0.35, 0.33, 0.20, 0.24, 0.18};
    json["wmap_delta"] = 0.02;
    return json;
}

// State that a refused reconfigure keeps from before it.
void expect_kept_after_refusal(const AwbProbe& awb, const AwbProbe& before) {
    // `before` is a second block built from the same configuration and never reconfigured, so
    // exact comparison works. The indoor and outdoor sets are left out because a refused
    // reconfigure may already have replaced them; the callers check those themselves.
    EXPECT_EQ(awb_test::as_list(awb.mode_gains().reference), awb_test::as_list(before.mode_gains().reference));
    EXPECT_EQ(awb.estimate().r_coord, before.estimate().r_coord);
    EXPECT_EQ(awb.estimate().b_coord, before.estimate().b_coord);
    EXPECT_EQ(awb.light_sources().wb_mode, before.light_sources().wb_mode);
    EXPECT_EQ(awb.light_sources().names, before.light_sources().names);
    EXPECT_EQ(awb.light_sources().wb_r_light, before.light_sources().wb_r_light);
    EXPECT_EQ(awb.configuration().wmap_delta, before.configuration().wmap_delta);
    EXPECT_EQ(awb.white_balance_mode(), before.white_balance_mode());
}

TEST_F(AwbConfiguration, IndoorListsOfDifferentLengthsAreRefused) {
    auto awb = make_awb();
    const auto before = make_awb();
    auto json = changed_config_json();
    // The other four indoor lists keep three entries, so the names alone break the equal-length
    // rule. The lists are stored first and compared afterwards, which is why the short one is
    // found in the block after the refusal.
    json["indoor"]["illuminants"] = {"A", "B"};
    expect_refusal<std::invalid_argument>([&] { awb->reconfigure(config_of(json), full_config()); },
                                          "AWB: conf_indoor: All vectors must be of same length!");
    // The indoor lists read so far are replaced, the outdoor set is untouched.
    EXPECT_EQ(awb->indoor_set().std_dev, std::vector<float>(3, 0.04f));
    EXPECT_EQ(awb->indoor_set().illuminants, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(awb->outdoor_set().wb_r, before->outdoor_set().wb_r);
    EXPECT_EQ(awb->outdoor_set().wb_b, before->outdoor_set().wb_b);
    expect_kept_after_refusal(*awb, *before);
}

TEST_F(AwbConfiguration, OutdoorListsOfDifferentLengthsAreRefused) {
    auto awb = make_awb();
    const auto before = make_awb();
    auto json = changed_config_json();
    json["outdoor"]["weight"] = {1.0, 1.0, 1.0, 1.0};
    expect_refusal<std::invalid_argument>([&] { awb->reconfigure(config_of(json), full_config()); },
                                          "AWB: conf_outdoor: All vectors must be of same length!");
    // The indoor set has passed its check and been replaced in full by the time the outdoor lists
    // are refused. The block then holds new sets beside the old reference, estimate and analyzer
    // lists.
    EXPECT_EQ(awb->indoor_set().illuminants, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(awb->outdoor_set().weight, std::vector<float>(4, 1.0f));
    EXPECT_EQ(awb->outdoor_set().wb_r, (std::vector<float>{0.25f, 0.28f, 0.42f, 0.38f, 0.45f}));
    expect_kept_after_refusal(*awb, *before);
}

TEST_F(AwbConfiguration, OutdoorSetWithoutAFixedIlluminantIsRefused) {
    auto awb = make_awb();
    const auto before = make_awb();
    auto json = changed_config_json();
    // The five lists agree on four entries and still hold D55, so the length check passes and the
    // absent F12 is what gets refused.
    json["outdoor"] = {{"std", {0.02, 0.02, 0.02, 0.02}},
                       {"weight", {1.0, 1.0, 1.0, 1.0}},
                       {"wb_r", {0.25, 0.28, 0.42, 0.38}},
                       {"wb_b", {0.35, 0.33, 0.20, 0.24}},
                       {"illuminants", {"D55", "D65", "3000K", "F11"}}};
    expect_refusal<std::invalid_argument>([&] { awb->reconfigure(config_of(json), full_config()); },
                                          "AWB: F12 must be included in outdoor config!");
    EXPECT_EQ(awb->indoor_set().illuminants, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(awb->outdoor_set().illuminants, (std::vector<std::string>{"D55", "D65", "3000K", "F11"}));
    expect_kept_after_refusal(*awb, *before);

    // Selecting the fixed mode of the missing illuminant fails and falls back to the indoor set.
    lumenta_test::push(*awb, "ZENTA_WhiteBalance", std::string("fixed_fluor2"));
    lumenta_test::run(*awb);
    // The refused reconfigure had already stored the new indoor set, so the fallback loads A, B
    // and C and not the five earlier illuminants. This changes the analyzer's lists, so it has to
    // come after the comparison with `before`.
    EXPECT_EQ(awb->white_balance_mode(), Mode::AUTO_INDOOR);
    EXPECT_EQ(awb->light_sources().wb_mode, "indoor");
    EXPECT_EQ(awb->light_sources().names, (std::vector<std::string>{"A", "B", "C"}));
}

// A half-time curve that would fail at every analysed frame is refused when it is configured:
// the reference gains, the estimate, the analyzer's lists and its keys stay as they were.
TEST_F(AwbConfiguration, HalfTimeCurveOfAnotherLengthIsRefusedBeforeAnythingIsApplied) {
    auto awb = make_awb();
    const auto before = make_awb();
    auto json = changed_config_json();
    // The values are plain zeros, so the number of entries is what gets refused: three against the
    // two of average_weight_map.
    json["half_time_map"] = {0.0, 0.0, 0.0};
    expect_refusal<std::invalid_argument>(
        [&] { awb->reconfigure(config_of(json), full_config()); },
        "SpectralAnalyzer: average_weight_map holds 2 entries and half_time_map 3; they must be of the same length");
    expect_kept_after_refusal(*awb, *before);
    // The block goes on analysing frames with its previous configuration.
    awb_test::push_frame(*awb, awb_test::uniform_stats(4, 3, 150, 160), 0);
    // This is the first frame pushed to this block, so a mismatched curve that had slipped through
    // would show here as an exception.
    EXPECT_NO_THROW(lumenta_test::run(*awb));
    EXPECT_FLOAT_EQ(awb->estimate().r_coord, 150.0f);  // the estimate moved from the reference, 153.6
}

TEST_F(AwbConfiguration, SetWhoseMapExceedsTheBoundIsRefusedAlsoWhenNotLoaded) {
    // Spreads of 5 widen the map to over 2000 x 2000 cells at a step of 0.01; with five
    // sources that is more than 2^24 likelihoods. The indoor set is not loaded at construction, but a
    // later change to an indoor mode would fail at every frame. Both sets are checked before
    // anything is applied, and the message names the set.
    const std::vector<std::array<std::string, 2>> cases = {{"indoor", "AWB: indoor: SpectralAnalyzer: "},
                                                           {"outdoor", "AWB: outdoor: SpectralAnalyzer: "}};
    for (const auto& [set, prefix] : cases) {
        auto json = full_config_json();
        // Five spreads keep the list lengths equal, so the size check is reached. As a rough
        // count, 2000 x 2000 cells for 5 sources make 20,000,000 likelihoods, above 2^24 =
        // 16,777,216. One set is changed per pass, so the prefix must name that set.
        json[set]["std"] = {5.0, 5.0, 5.0, 5.0, 5.0};
        try {
            AwbProbe awb("awb", config_of(json));
            ADD_FAILURE() << set << " accepted";
        } catch (const std::invalid_argument& error) {
            const std::string text = error.what();
            // With a start position of 0, rfind can match at the very beginning or not at all, so
            // a result of 0 means the text starts with `prefix`. The exact cell count in the
            // message is left unpinned.
            EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
            EXPECT_NE(text.find(" cells for 5 light sources"), std::string::npos) << text;
            EXPECT_NE(text.find("2^24"), std::string::npos) << text;
        }
    }
}

TEST_F(AwbConfiguration, MissingKeyOrBadSetLeavesTheConstructor) {
    Lumenta::Registry registry;
    registry.register_block<algos::common::AWB>("AWB");
    auto without_key = full_config_json();
    without_key["outdoor"].erase("std");
    // A missing key surfaces as out_of_range and an inconsistent list as invalid_argument. Both
    // have to pass through the registry's create with type and text intact.
    EXPECT_THROW(registry.create("AWB", "awb", config_of(without_key)), std::out_of_range);
    auto bad_set = full_config_json();
    bad_set["indoor"]["weight"] = {1.0};
    expect_refusal<std::invalid_argument>([&] { registry.create("AWB", "awb", config_of(bad_set)); },
                                          "AWB: conf_indoor: All vectors must be of same length!");
}

TEST_F(AwbConfiguration, CreatedThroughTheRegistryFromAFullConfiguration) {
    Lumenta::Registry registry;
    registry.register_block<algos::common::AWB>("AWB");
    auto block = registry.create("AWB", "camera_awb", full_config());
    // The cast gives null for a block of another class, and the assertion ends the test there.
    ASSERT_NE(dynamic_cast<algos::common::AWB*>(block.get()), nullptr);
    EXPECT_EQ(block->get_name(), "camera_awb");
    EXPECT_TRUE(lumenta_test::run(*block));
    const awb_gains gains = awb_test::published_gains(*block);
    EXPECT_FLOAT_EQ(gains.r, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(gains.g, 1.0f);
    EXPECT_FLOAT_EQ(gains.b, 4.0f / 3.0f);
}

// The trees that the tests here pass to reconfigure set this key themselves; construction is where
// the default is relied on.
TEST_F(AwbConfiguration, ImagetoolDebugDefaultsToFalse) {
    EXPECT_FALSE(make_awb()->configuration().imagetool_debug);
    auto json = full_config_json();
    json["imagetool_debug"] = true;
    EXPECT_TRUE(make_awb(config_of(json))->configuration().imagetool_debug);
}

TEST_F(AwbConfiguration, ReconfigureReappliesTheRequestedMode) {
    auto awb = make_awb();
    lumenta_test::push(*awb, "ZENTA_WhiteBalance", std::string("auto_outdoor"));
    lumenta_test::run(*awb);
    // Saved after the first run, so the exact comparison below can show that reconfigure leaves
    // the estimate alone.
    const float estimate = awb->estimate().r_coord;
    auto json = changed_config_json();
    awb->reconfigure(config_of(json), full_config());
    EXPECT_EQ(awb->white_balance_mode(), Mode::AUTO_OUTDOOR);
    EXPECT_EQ(awb->light_sources().wb_mode, "outdoor");
    EXPECT_EQ(awb->light_sources().wb_r_light, (std::vector<float>{0.25f, 0.28f, 0.42f, 0.38f, 0.45f}));
    EXPECT_FLOAT_EQ(awb->configuration().wmap_delta, 0.02f);
    // After the first run the estimate is not reseeded; the reference follows the new D55.
    EXPECT_EQ(awb->estimate().r_coord, estimate);
    // The new D55 gives r = 128 and b = 179.2, which leaves g = 204.8. The reference gains become
    // 1.6 for red and about 1.143 for blue, while the estimate stays where it was.
    EXPECT_EQ(awb_test::as_list(awb->mode_gains().reference), awb_test::as_list(awb->base_gains(0.25f * 512.0f, 0.35f * 512.0f)));

    // In manual mode the analyzer keeps its lists and the manual gains are reloaded.
    lumenta_test::push(*awb, "ZENTA_WhiteBalance", std::string("manual"));
    lumenta_test::run(*awb);
    // The gains are stored after the run that switched to manual mode, so they can reach the block
    // through the reconfigure below and not through the mode change.
    awb_test::store_gains("wb_manual", {2.0, 1.0, 3.0});
    auto full = full_config_json();
    full["imagetool_debug"] = false;
    awb->reconfigure(config_of(full), config_of(json));
    EXPECT_EQ(awb->white_balance_mode(), Mode::MANUAL);
    // The tree just applied has 0.30 as its first outdoor r. Finding 0.25 here shows that the
    // lists of the previous configuration are still loaded.
    EXPECT_EQ(awb->light_sources().wb_r_light, (std::vector<float>{0.25f, 0.28f, 0.42f, 0.38f, 0.45f}));
    EXPECT_EQ(awb_test::as_list(awb->mode_gains().manual), (std::vector<float>{2.0f, 1.0f, 3.0f}));
}

}  // namespace
