// Tests of the "LuxModeSwitch" block: hysteresis, requested modes, writes on change only, refusals.
#include "lux/lux_mode_switch.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "block_harness.h"

namespace {

using lumenta_test::push;
using lumenta_test::run;
using nlohmann::json;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

// A switch and every value it writes on "mode_out", in order.
struct Switch {
    explicit Switch(const json& config)
        : block(std::make_unique<LuxModeSwitch>("lux", Lumenta::BlockConfiguration(config))) {
        // The listener captures `this`, so a Switch has to stay where it was built. It is set
        // after construction and therefore records only what later runs write.
        block->get_outport("mode_out")->set_write_listener([this](Lumenta::OutPortInternal& port) {
            writes.push_back(*static_cast<const std::string*>(port.get_data()));
        });
    }

    // One cycle: the lux and the requested mode when given, then a run; returns what it wrote.
    std::vector<std::string> cycle(std::optional<float> lux, std::optional<std::string> mode = std::nullopt) {
        if (lux) {
            push(*block, "lux_in", *lux);
        }
        if (mode) {
            push(*block, "mode_in", *mode);
        }
        // Marks where this run's values begin. When the run throws, nothing is returned, but
        // whatever it wrote before that is still in `writes`.
        const std::size_t before = writes.size();
        run(*block);
        return {writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end()};
    }

    std::unique_ptr<LuxModeSwitch> block;
    // Collects over the whole life of the switch; the tests of a refused lux read it directly
    // because their cycle returns no value.
    std::vector<std::string> writes;
};

// From 100 to 1000 lux, both ends included, the current choice stays.
const json hysteresis = {{"indoor_below_lux", 100.0}, {"outdoor_above_lux", 1000.0}};
using Writes = std::vector<std::string>;
const Writes none;
const Writes indoor = {"auto_indoor"};
const Writes outdoor = {"auto_outdoor"};

// `lux[i]` is pushed in cycle i and `writes[i]` is what that cycle must write, so both lists need
// the same length.
struct LuxCase {
    const char* what;
    json config;
    std::vector<float> lux;
    std::vector<Writes> writes;  // per cycle
};

TEST(LuxModeSwitch, ChoosesByLuxWithHysteresisAndWritesOnlyOnAChange) {
    // In the first case 50 writes auto_indoor, as the first run writes even the initial choice.
    // 500 changes nothing, 1500 exceeds 1000 and switches, 1000 and 100 lie on the thresholds and
    // keep the choice, and 99.9 is the first value below 100 and switches back.
    const LuxCase cases[] = {
        {"between the thresholds the choice stays",
         hysteresis,
         {50, 500, 1500, 1000, 500, 100, 99.9f, 0},
         {indoor, none, outdoor, none, none, none, indoor, none}},
        {"the initial choice holds until a threshold is crossed",
         {{"indoor_below_lux", 100.0}, {"outdoor_above_lux", 1000.0}, {"initial", "auto_outdoor"}},
         {500, 100, 20, 2000},
         {outdoor, none, indoor, outdoor}},
        {"equal thresholds switch hard; the threshold itself keeps the choice",
         {{"indoor_below_lux", 400.0}, {"outdoor_above_lux", 400.0}},
         {400, 400.5f, 400, 399.5f, 400},
         {indoor, outdoor, none, indoor, none}},
        {"defaults: auto_indoor first, a hard switch at 1000 lux",
         json::object(),
         {1000, 1000.25f, 999.75f, 0},
         {indoor, outdoor, indoor, none}},
        {"zero thresholds: outdoor for any light",
         {{"indoor_below_lux", 0.0}, {"outdoor_above_lux", 0.0}},
         {0, 0.001f, 0},
         {indoor, outdoor, none}},
    };
    for (const auto& c : cases) {
        // Each case needs its own switch, because the choice and the last written mode carry over
        // from cycle to cycle.
        Switch lux(c.config);
        for (std::size_t i = 0; i < c.lux.size(); ++i) {
            EXPECT_EQ(lux.cycle(c.lux[i]), c.writes[i]) << c.what << ", cycle " << i << " at " << c.lux[i] << " lux";
        }
    }
}

TEST(LuxModeSwitch, BeforeAnyLuxWritesTheInitialChoiceOnce) {
    Switch lux(json{{"initial", "auto_outdoor"}});
    // Without any lux the request "auto" resolves to the configured initial choice. The following
    // cycles resolve to the same mode and write nothing.
    EXPECT_EQ(lux.cycle(std::nullopt, "auto"), outdoor);
    EXPECT_EQ(lux.cycle(std::nullopt, "auto"), none);
    EXPECT_EQ(lux.cycle(std::nullopt), none);
}

TEST(LuxModeSwitch, ARequestedModePassesThroughAndAutoReturnsToTheChoiceTheLuxMadeMeanwhile) {
    Switch lux(hysteresis);
    EXPECT_EQ(lux.cycle(50), indoor);
    EXPECT_EQ(lux.cycle(std::nullopt, "manual"), Writes{"manual"});
    // The choice turns to auto_outdoor here unseen, and the request for "auto" further down brings
    // it out.
    EXPECT_EQ(lux.cycle(5000), none) << "the lux moves the choice, not the requested mode";
    EXPECT_EQ(lux.cycle(std::nullopt, "manual"), none) << "the same request again is no change";
    EXPECT_EQ(lux.cycle(std::nullopt, "fixed_indoor"), Writes{"fixed_indoor"});
    EXPECT_EQ(lux.cycle(std::nullopt, "Auto"), Writes{"Auto"}) << "names are matched exactly";
    EXPECT_EQ(lux.cycle(std::nullopt, "auto"), outdoor);
    EXPECT_EQ(lux.cycle(std::nullopt, "auto_outdoor"), none) << "a request equal to the choice changes nothing";
    EXPECT_EQ(lux.cycle(10, "auto_outdoor"), none) << "a request other than auto wins over the lux";
    // The 10 lux of the cycle before had already moved the choice to auto_indoor behind the
    // requested auto_outdoor, so it appears without a new lux.
    EXPECT_EQ(lux.cycle(std::nullopt, "auto"), indoor);
}

TEST(LuxModeSwitch, ARefusedLuxIsTheCyclesErrorAndLeavesTheChoice) {
    // Negative values, however small, both infinities and NaN are refused; 0 is valid, as the
    // cases above use it.
    for (const float bad : {-1.0f, -0.0001f, infinity, -infinity, not_a_number}) {
        Switch lux(hysteresis);
        EXPECT_EQ(lux.cycle(5000), outdoor);
        try {
            lux.cycle(bad);
            ADD_FAILURE() << bad << " lux was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("LuxModeSwitch: lux_in"), std::string::npos) << error.what();
        }
        // The refused cycle wrote nothing, so the list still holds just the first value.
        EXPECT_EQ(lux.writes, outdoor) << bad;
        // 500 lies between the thresholds and cannot move the choice itself. A write here would
        // mean that the refused value had moved it.
        EXPECT_EQ(lux.cycle(500), none) << bad << ": the choice before it stays";
        EXPECT_EQ(lux.cycle(50), indoor) << bad;
    }
}

TEST(LuxModeSwitch, ARefusedLuxDoesNotHoldBackTheRequestedModeOfItsCycle) {
    Switch lux(hysteresis);
    EXPECT_EQ(lux.cycle(50), indoor);
    push(*lux.block, "lux_in", -5.0f);
    push(*lux.block, "mode_in", std::string("manual"));
    // One run does both: it writes the requested mode and still ends with the error of the lux.
    EXPECT_THROW(run(*lux.block), std::invalid_argument);
    EXPECT_EQ(lux.writes, (Writes{"auto_indoor", "manual"}));
    // The choice is still the one that 50 lux made, so -5 left no trace in it.
    EXPECT_EQ(lux.cycle(std::nullopt, "auto"), indoor);
}

struct RefusalCase {
    json config;
    const char* named;  // in the error's text
};

TEST(LuxModeSwitch, RefusesBadThresholdsAndInitialChoicesNamingTheKey) {
    // When both thresholds are negative, indoor_below_lux is the one named. 1e39 fits a double but
    // exceeds the largest float. An indoor threshold of 2000 on its own collides with the default
    // outdoor threshold of 1000. "auto" is a valid request but not a valid initial choice.
    const RefusalCase cases[] = {
        {{{"indoor_below_lux", -1.0}}, "indoor_below_lux"},
        {{{"outdoor_above_lux", -0.5}, {"indoor_below_lux", -1.0}}, "indoor_below_lux"},
        {{{"outdoor_above_lux", 1e39}}, "outdoor_above_lux"},
        {{{"indoor_below_lux", 100.0}, {"outdoor_above_lux", -3.0}}, "outdoor_above_lux"},
        {{{"indoor_below_lux", 2000.0}, {"outdoor_above_lux", 1000.0}}, "indoor_below_lux (2000"},
        {{{"indoor_below_lux", 2000.0}}, "outdoor_above_lux (1000"},
        {{{"initial", "auto"}}, "initial"},
        {{{"initial", "manual"}}, "initial"},
    };
    for (const auto& c : cases) {
        try {
            LuxModeSwitch block("lux", Lumenta::BlockConfiguration(c.config));
            ADD_FAILURE() << c.config.dump() << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
    // The value has the wrong type here, so just the fact of an exception is checked, not its type
    // or text.
    EXPECT_ANY_THROW(LuxModeSwitch("lux", Lumenta::BlockConfiguration(json{{"indoor_below_lux", "dim"}})));
}

TEST(LuxModeSwitch, AReconfigureMovesTheThresholdsAndARefusedOneKeepsThePrevious) {
    Switch lux(hysteresis);
    EXPECT_EQ(lux.cycle(500), indoor);
    const json crossed = {{"indoor_below_lux", 900.0}, {"outdoor_above_lux", 800.0}};
    EXPECT_THROW(lux.block->reconfigure(Lumenta::BlockConfiguration(crossed), Lumenta::BlockConfiguration()),
                 std::invalid_argument);
    // 850 is above the refused outdoor threshold of 800 but inside the old range, so the choice
    // must not move.
    EXPECT_EQ(lux.cycle(850), none) << "the thresholds 100 and 1000 stay";
    const json lower = {{"indoor_below_lux", 200.0}, {"outdoor_above_lux", 400.0}, {"initial", "auto_outdoor"}};
    lux.block->reconfigure(Lumenta::BlockConfiguration(lower), Lumenta::BlockConfiguration());
    // 450 would leave the choice alone under the old thresholds; it switches because it is above
    // the new 400. In the same way 150 switches back below because it is under the new 200.
    EXPECT_EQ(lux.cycle(450), outdoor);
    EXPECT_EQ(lux.cycle(300), none);
    EXPECT_EQ(lux.cycle(150), indoor);
}

TEST(LuxModeSwitch, PortsCarryAFloatAndStrings) {
    // An empty configuration is enough, since each key has a default. The indexes used below also
    // fix the order of the ports.
    const LuxModeSwitch block("lux", Lumenta::BlockConfiguration());
    const auto inports = block.get_inports_info();
    const auto outports = block.get_outports_info();
    ASSERT_EQ(inports.size(), 2u);
    ASSERT_EQ(outports.size(), 1u);
    EXPECT_EQ(inports[0].name, "lux_in");
    EXPECT_EQ(inports[0].datatype, "/prefix/well-known.f/float");
    EXPECT_EQ(inports[1].name, "mode_in");
    EXPECT_EQ(inports[1].datatype, "/prefix/well-known.s/string");
    EXPECT_EQ(outports[0].name, "mode_out");
    EXPECT_EQ(outports[0].datatype, "/prefix/well-known.s/string");
}

}  // namespace
