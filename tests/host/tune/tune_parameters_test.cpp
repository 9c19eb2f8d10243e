// Tests of the parameter file: defaults, overrides, refusals naming the member, round trip.
#include "tune/tune_parameters.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using host::KnotFit;
using host::ObjectiveKind;
using host::TuneParameters;
using nlohmann::json;

// Feeds JSON settings to tune_parameters_from and checks the parsed struct, the exceptions thrown
// and the way back through to_json. An empty object shows what holds for members left out, a full
// object shows that given values replace the defaults, and a table of small settings shows the
// refusals. The refusal cases lean on the defaults: whatever a case leaves out is filled in, so
// the one member it gives is what gets refused.
TEST(TuneParameters, DefaultsFitWeightsPerKnotAndOneSharedSpread) {
    const TuneParameters parameters = host::tune_parameters_from(json::object());
    EXPECT_TRUE(parameters.fit_outdoor);
    EXPECT_FALSE(parameters.fit_indoor);
    EXPECT_EQ(parameters.weight.fit, KnotFit::per_knot);
    EXPECT_EQ(parameters.spread.fit, KnotFit::shared);
    EXPECT_EQ(parameters.offset.fit, KnotFit::shared);
    EXPECT_EQ(parameters.objective, ObjectiveKind::mean);
}

TEST(TuneParameters, TakesEveryMemberAndWritesItBack) {
    const json settings = {{"sets", {"indoor", "outdoor"}},
                           {"sources", 12},
                           {"knots", 5},
                           {"ct_range", {2500.0, 8000.0}},
                           {"weight", {{"fit", "shared"}, {"bounds", {0.1, 0.9}}, {"start", 0.5}}},
                           {"spread", {{"fit", "per_knot"}, {"bounds", {0.01, 0.02}}, {"start", 0.015}}},
                           {"offset", {{"fit", "none"}, {"bounds", {-0.002, 0.002}}, {"start", 0.001}}},
                           {"regularisation", {{"smoothness", 0.5}, {"pull_to_start", 0.25}, {"pull_to_shared", 2.0}}},
                           {"objective", {{"kind", "trimmed_mean"}, {"trim", 0.2}}},
                           {"optimiser", {{"algorithm", "LN_SBPLX"}, {"starts", 3}, {"evaluations", 90}}},
                           {"extend_mired", {0.0, 30.0}},
                           {"lux_thresholds", {300.0, 3000.0}}};
    // Several values differ from the defaults checked above (indoor on, a shared weight, a trimmed
    // mean), so a member that was skipped on reading would show up here.
    const TuneParameters parameters = host::tune_parameters_from(settings);
    EXPECT_TRUE(parameters.fit_indoor);
    EXPECT_EQ(parameters.sources, 12u);
    EXPECT_EQ(parameters.weight.fit, KnotFit::shared);
    EXPECT_EQ(parameters.spread.high, 0.02);
    EXPECT_EQ(parameters.offset.start, 0.001);
    EXPECT_EQ(parameters.pull_to_shared, 2.0);
    EXPECT_EQ(parameters.objective, ObjectiveKind::trimmed_mean);
    EXPECT_EQ(parameters.algorithm, "LN_SBPLX");
    // Whole-document equality also covers the members not checked one by one, such as the knots
    // and the lux thresholds. The order of object keys does not matter to json, but the order
    // within lists does, so "sets" has to come back as indoor, outdoor.
    EXPECT_EQ(json(host::to_json(parameters)), settings);
}

TEST(TuneParameters, RefusesWhatItCannotUseNamingTheMember) {
    // Each message is a fragment of the expected text. The spread case with just a start of 0.5 is
    // measured against the default bounds, and the index [1] for 0.0, 200.0 shows that the first
    // value passed.
    const struct {
        json settings;
        std::string message;
    } cases[] = {
        {{{"knot", 3}}, "unknown member \"knot\""},
        {{{"sets", {"inside"}}}, "\"sets\""},
        {{{"sources", 1}}, "\"sources\" must be a whole number from 2"},
        {{{"knots", 2.5}}, "\"knots\""},
        {{{"ct_range", {6000.0, 3000.0}}}, "\"ct_range\" must be ascending"},
        {{{"weight", {{"fit", "all"}}}}, "\"weight\".fit must be one of"},
        {{{"spread", {{"start", 0.5}}}}, "\"spread\".start must lie within its bounds"},
        {{{"spread", {{"bounds", {0.0, 0.02}}}}}, "spreads must be above 0"},
        {{{"regularisation", {{"smoothness", -1.0}}}}, "must not be negative"},
        {{{"objective", {{"trim", 1.0}}}}, "\"objective\".trim"},
        {{{"optimiser", {{"algorithm", "GN_DIRECT"}}}}, "\"optimiser\".algorithm"},
        {{{"optimiser", {{"starts", 0}}}}, "\"optimiser\".starts"},
        {{{"extend_mired", json::array()}}, "\"extend_mired\" must be a non-empty list"},
        {{{"extend_mired", {0.0, 200.0}}}, "\"extend_mired\"[1] must lie from 0.0 to 80.0"},
        {{{"lux_thresholds", {1000.0, 100.0}}}, "\"lux_thresholds\" must be strictly ascending"},
        {{{"lux_thresholds", {-1.0}}}, "\"lux_thresholds\"[0] must lie from 0"},
    };
    for (const auto& test : cases) {
        try {
            host::tune_parameters_from(test.settings);
            // Reached when nothing was thrown. The failure is not fatal, so the remaining cases
            // still run, and the dumped settings tell which case it was.
            ADD_FAILURE() << test.settings.dump() << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos)
                << test.settings.dump() << ": " << error.what();
        }
    }
}

}  // namespace
