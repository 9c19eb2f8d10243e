// Tests of the static default configurations and their combination with a host configuration.
#include "default_configurations.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Lumenta::BlockConfiguration;

// The host configuration is the right operand of +, so its values win and the defaults fill the
// gaps. A host that sets only max_runs_per_second still gets imagetool_debug as a bool with the
// default false, while a host value of true replaces that default.
TEST(DefaultConfigurations, AnalyzerDefaultsFillOnlyWhatTheHostConfigurationLacks) {
    struct Case {
        nlohmann::json host;
        bool imagetool_debug;
    };
    const Case cases[] = {
        {nlohmann::json::object(), false},
        {{{"max_runs_per_second", 3}}, false},
        {{{"imagetool_debug", true}}, true},
        {{{"imagetool_debug", false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.dump());
        const BlockConfiguration combined = algos::common::analyzer_defaults + BlockConfiguration(c.host);
        EXPECT_EQ(combined.getType("imagetool_debug"), BlockConfiguration::TYPE_BOOL);
        EXPECT_EQ(combined.getBool("imagetool_debug"), c.imagetool_debug);
        // Each host key has to survive the combination, whether or not its value was checked
        // above.
        for (const auto& entry : c.host.items()) {
            EXPECT_TRUE(combined.has(entry.key())) << entry.key();
        }
    }
    // Read after the loop on purpose: one row combined the shared defaults with true, and this
    // shows that + left its left operand unchanged.
    EXPECT_FALSE(algos::common::analyzer_defaults.getBool("imagetool_debug"));
}

TEST(DefaultConfigurations, OverlayDefaultsHoldTheRateAndAnEmptyTemplate) {
    const BlockConfiguration& defaults = algos::common::overlay_defaults;
    EXPECT_EQ(defaults.getType("max_runs_per_second"), BlockConfiguration::TYPE_DOUBLE);
    EXPECT_EQ(defaults.getDouble("max_runs_per_second"), 15.0);
    EXPECT_EQ(defaults.getString("overlay_fmt"), "");

    // Only the key given on the right is replaced, so the rate has to come through from the
    // defaults untouched.
    const BlockConfiguration combined = defaults + BlockConfiguration(nlohmann::json{{"overlay_fmt", "%x"}});
    EXPECT_EQ(combined.getDouble("max_runs_per_second"), 15.0);
    EXPECT_EQ(combined.getString("overlay_fmt"), "%x");
}

}  // namespace
