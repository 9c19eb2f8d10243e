// Tests of the locus of a configuration's light sources: names, "ct" lists, and the gains' temperature.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "run/light_source_locus.h"

namespace {

using nlohmann::json;

// Checks how the colour temperatures of a configuration's light sources become a locus, and how
// white balance gains are given a temperature from it. light_set builds one set as three parallel
// lists, to which the tests add "ct" where they need it. take_light_source_locus works on the
// caller's configuration: it removes "ct" from sets it can use and leaves malformed ones
// untouched. The locus is then asked directly or through gains_colour_temperature.
json light_set(json illuminants, json wb_r, json wb_b) {
    return {{"illuminants", std::move(illuminants)}, {"wb_r", std::move(wb_r)}, {"wb_b", std::move(wb_b)}};
}

TEST(TakeLightSourceLocus, JoinsBothSetsAndTakesTheHostsCtList) {
    json config = {{"indoor", light_set({"lamp"}, {0.2}, {0.4})}, {"outdoor", light_set({"sun", "5000K"}, {0.9, 0.4}, {0.9, 0.2})},
                   {"wmap_delta", 0.01}};
    config["indoor"]["ct"] = {2500};
    // A null entry is allowed: "5000K" then gets its temperature from its name.
    config["outdoor"]["ct"] = {nullptr, nullptr};  // "sun" has no temperature: left out
    const auto locus = host::take_light_source_locus(config);
    EXPECT_FALSE(config["indoor"].contains("ct"));
    EXPECT_FALSE(config["outdoor"].contains("ct"));
    EXPECT_EQ(config["outdoor"], light_set({"sun", "5000K"}, {0.9, 0.4}, {0.9, 0.2}));
    // (0.3, 0.3) lies midway between the lamp (0.2, 0.4) at 2500 K and "5000K" (0.4, 0.2). The
    // temperatures are mixed as reciprocals: 400 and 200 per million give 300, so 3333.3 K and not
    // the mean of 3750 K.
    const auto estimate = locus.estimate(0.3, 0.3);
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->kelvin, 1e6 / 300.0, 1e-9);
}

TEST(TakeLightSourceLocus, RefusesACtListThatIsNotOneTemperaturePerSource) {
    const struct {
        // With two sources, these are a list too short, one too long, a negative, a string, a
        // zero, and a value that is no list.
        json ct;
    } cases[] = {{json{5000}}, {json{5000, 6000, 7000}}, {json{5000, -1}}, {json{5000, "6500K"}}, {json{0, 5000}}, {json("5000")}};
    for (const auto& c : cases) {
        json config = {{"outdoor", light_set({"a", "b"}, {0.3, 0.4}, {0.3, 0.2})}};
        config["outdoor"]["ct"] = c.ct;
        try {
            host::take_light_source_locus(config);
            ADD_FAILURE() << "accepted " << c.ct;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("\"outdoor.ct\": expected a list of 2 colour temperatures"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(TakeLightSourceLocus, LeavesMalformedSetsToTheBlock) {
    json config = {{"outdoor", light_set({"5000K", "D65"}, {0.3}, {0.3, 0.2})}, {"indoor", 3}};
    // The outdoor set has two names but one wb_r, and the indoor one is a number. Neither throws
    // here, and the copy shows that nothing was changed.
    const json before = config;
    EXPECT_TRUE(host::take_light_source_locus(config).empty());
    EXPECT_EQ(config, before);
}

TEST(GainsColourTemperature, TakesTheIlluminantTheGainsNeutralise) {
    const host::ColourTemperatureLocus locus({{0.2, 0.4, 2500.0}, {0.4, 0.2, 5000.0}});
    // Gains (2, 1, 1): illuminant (0.5, 1, 1), chromaticity (0.2, 0.4).
    const auto warm = host::gains_colour_temperature({2.0f, 1.0f, 1.0f}, locus);
    ASSERT_TRUE(warm);
    EXPECT_NEAR(warm->kelvin, 2500.0, 1e-9);
    EXPECT_NEAR(warm->distance, 0.0, 1e-12);
    // A gain of zero has no reciprocal, so there is no illuminant to look up; an empty locus
    // likewise gives no estimate.
    EXPECT_FALSE(host::gains_colour_temperature({0.0f, 1.0f, 1.0f}, locus));
    EXPECT_FALSE(host::gains_colour_temperature({1.0f, 1.0f, 1.0f}, host::ColourTemperatureLocus()));
}

}  // namespace
