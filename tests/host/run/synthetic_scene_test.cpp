// Tests of the synthetic frame source: frame lines, determinism, validation and the physics.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "run/camera_model.h"
#include "run/synthetic_scene.h"

namespace {

using nlohmann::json;

// Starts from a valid source and replaces whole top-level members, the seed included. The merge is
// not deep: a "noise" object passed here stands as given, and what it leaves out falls to the
// scene's own defaults.
json source_with(const json& members) {
    json source{{"type", "synthetic"}, {"seed", 3}};
    source.update(members);
    return source;
}

// Draws frames until the scene returns an empty optional. A source the scene refuses makes the
// constructor throw, so no frame is drawn from it.
std::vector<json> all_frames(const json& source) {
    host::SyntheticScene scene(source);
    std::vector<json> frames;
    while (std::optional<json> frame = scene.next_frame()) {
        frames.push_back(std::move(*frame));
    }
    return frames;
}

// The explicit json::array keeps the single phase inside a list, while the inner braces, being
// pairs that begin with a string, become an object.
json one_phase(const char* light, int cycles) { return json::array({{{"light", light}, {"cycles", cycles}}}); }

// The four statistics values of every block that shows chart patch `patch`.
std::vector<std::array<std::uint32_t, 4>> patch_blocks(const json& stats, std::size_t patch) {
    const unsigned width = stats.at("width");
    const unsigned height = stats.at("height");
    const json& blocks = stats.at("blocks");
    std::vector<std::array<std::uint32_t, 4>> found;
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            if (host::chart_patch_at(column, row, width, height) == patch) {
                // Blocks lie row by row with four values each: intensity, r, b and pixel count. In
                // a grid 32 wide, column 2 of row 1 starts at 4 * (32 + 2) = 136.
                const std::size_t k = std::size_t(4) * (row * width + column);
                found.push_back({blocks[k], blocks[k + 1], blocks[k + 2], blocks[k + 3]});
            }
        }
    }
    return found;
}

// Index of the first of the neutral patches; the chromaticity test below walks on from here
// through index 22.
constexpr std::size_t white_patch = 18;
constexpr std::size_t red_patch = 14;

// The two calls build separate scenes, so equal frames also show that no random state passes from
// one scene to the next.
TEST(SyntheticScene, SameSourceGivesTheSameFrames) {
    const json source = source_with({{"schedule", one_phase("D65", 4)}});
    EXPECT_EQ(all_frames(source), all_frames(source));
}

TEST(SyntheticScene, AnotherSeedGivesOtherStatistics) {
    const std::vector<json> a = all_frames(source_with({{"seed", 1}, {"schedule", one_phase("D65", 2)}}));
    const std::vector<json> b = all_frames(source_with({{"seed", 2}, {"schedule", one_phase("D65", 2)}}));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a[0]["in"]["awb.stat_in"], b[0]["in"]["awb.stat_in"]);
    // The truth depends on the light and not on the noise, so another seed must leave it alone.
    EXPECT_EQ(a[0]["truth"], b[0]["truth"]);
}

// Two phases of 2 and 3 cycles let the test tell what is sent on every frame from what is sent
// just on the first frame of a phase, here frames 0 and 2.
TEST(SyntheticScene, FrameLinesCarryStatisticsTimesSensorControlsAndTruth) {
    const json schedule = json::parse(R"([
        {"name": "out", "light": "D65", "cycles": 2, "controls": {"white_balance": "auto_outdoor"},
         "reconfigure": {"awb": {"wmap_delta": 0.01}}},
        {"name": "in", "light": "3000K", "cycles": 3, "controls": {"red_balance": 70}}])");
    const json noise{{"slope", 0.5}, {"floor", 3.0}, {"black_level", 64.0}, {"white_level", 1023}};
    const std::vector<json> frames = all_frames(source_with({{"grid", {16, 12}},
                                                             {"frame_rate", 25.0},
                                                             {"pixels_per_block", 300},
                                                             {"noise", noise},
                                                             {"schedule", schedule}}));
    ASSERT_EQ(frames.size(), 5u);

    // Ports expected on each frame whatever its phase. The controls are added to a copy in the
    // loop, so that an unexpected port fails the comparison as much as a missing one.
    const std::set<std::string> every_cycle{"awb.stat_in", "awb.frame_time_in", "overlay.frame_timestamp_in",
                                            "sensor.sensor_raw_properties0_in"};
    for (std::size_t n = 0; n < frames.size(); ++n) {
        const json& in = frames[n].at("in");
        std::set<std::string> ports;
        for (auto it = in.begin(); it != in.end(); ++it) {
            ports.insert(it.key());
        }
        std::set<std::string> expected = every_cycle;
        if (n == 0) {
            // The mode is sent once, when its phase begins; frame 1 belongs to the same phase and
            // must not repeat it.
            expected.insert("awb.ZENTA_WhiteBalance");
        }
        if (n == 2) {
            expected.insert("awb.ZENTA_RedBalance");
        }
        EXPECT_EQ(ports, expected) << "cycle " << n;
        EXPECT_EQ(frames[n].contains("reconfigure"), n == 0) << "cycle " << n;

        // At 25 frames per second a frame lasts 40000 microseconds, so frame 3 is stamped 120000
        // with count 3. Both time ports must carry the same stamp.
        const json stamp{{"field1", std::llround(n * 1e6 / 25.0)}, {"field2", n}};
        EXPECT_EQ(in.at("awb.frame_time_in"), stamp);
        EXPECT_EQ(in.at("overlay.frame_timestamp_in"), stamp);

        const json& stats = in.at("awb.stat_in");
        EXPECT_EQ(stats.at("width"), 16);
        EXPECT_EQ(stats.at("height"), 12);
        ASSERT_EQ(stats.at("blocks").size(), 4u * 16 * 12);
        for (std::size_t k = 0; k < 16 * 12; ++k) {
            // The fourth value of a block is its pixel count, taken from pixels_per_block; the
            // first is the intensity, whose full scale is 2047.
            EXPECT_EQ(stats["blocks"][4 * k + 3], 300);
            EXPECT_LE(stats["blocks"][4 * k], 2047);
        }
        const host::LightSource& light = host::find_light_source(n < 2 ? "D65" : "3000K");
        EXPECT_EQ(frames[n].at("truth"),
                  (json{{"light", light.name}, {"rgb", {light.raw.r, light.raw.g, light.raw.b}}}));
    }
    EXPECT_EQ(frames[0]["in"]["awb.ZENTA_WhiteBalance"], "auto_outdoor");
    EXPECT_EQ(frames[0]["reconfigure"], (json{{"awb", {{"wmap_delta", 0.01}}}}));
    EXPECT_EQ(frames[2]["in"]["awb.ZENTA_RedBalance"], 70);
    // Each noise number arrives as a list of one element, and the fields the source has no value
    // for are present as empty lists.
    EXPECT_EQ(frames[0]["in"]["sensor.sensor_raw_properties0_in"],
              json::parse(R"({"noise_slope": [0.5], "noise_floor": [3.0], "white_level": [1023],
                              "field4": [], "field5": [], "black_level": [64.0], "field7": [], "field8": []})"));
}

TEST(SyntheticScene, PortNamesComeFromTheSource) {
    const std::vector<json> frames = all_frames(source_with({{"stats_port", "cam.stats"},
                                                             {"time_ports", {"cam.time"}},
                                                             {"sensor_port", nullptr},
                                                             {"control_ports", {{"white_balance", "wb.mode"}}},
                                                             {"schedule", json::parse(R"([{"light": "D50",
                                                                 "cycles": 1, "controls": {"white_balance":
                                                                 "hold", "blue_balance": 20}}])")}}));
    ASSERT_EQ(frames.size(), 1u);
    // Statistics, time and two controls make four: a null sensor_port leaves that port out. Naming
    // a port for white_balance replaces that one entry, so blue_balance still goes to its default
    // port.
    EXPECT_EQ(frames[0]["in"].size(), 4u);
    EXPECT_TRUE(frames[0]["in"].contains("cam.stats"));
    EXPECT_TRUE(frames[0]["in"].contains("cam.time"));
    EXPECT_EQ(frames[0]["in"]["wb.mode"], "hold");
    EXPECT_EQ(frames[0]["in"]["awb.ZENTA_BlueBalance"], 20);
}

// Without "cycles" the schedule runs its own length, 2 + 2 frames. A count of 1 cuts it and 0
// gives no frames, while 7 gives the last phase five frames instead of two, so frame 6 is still
// under F11.
TEST(SyntheticScene, CyclesCutTheScheduleOrExtendItsLastPhase) {
    const json schedule = json::parse(R"([{"light": "D65", "cycles": 2}, {"light": "F11", "cycles": 2}])");
    EXPECT_EQ(all_frames(source_with({{"schedule", schedule}})).size(), 4u);
    EXPECT_EQ(all_frames(source_with({{"schedule", schedule}, {"cycles", 1}})).size(), 1u);
    EXPECT_TRUE(all_frames(source_with({{"schedule", schedule}, {"cycles", 0}})).empty());
    const std::vector<json> longer = all_frames(source_with({{"schedule", schedule}, {"cycles", 7}}));
    ASSERT_EQ(longer.size(), 7u);
    EXPECT_EQ(longer[6]["truth"]["light"], "F11");
}

// The mode is absent until a phase selects one and then stays through later phases, even through
// one that sets another control. A phase without a name is called by its position counted from 1,
// hence "phase 3".
TEST(SyntheticScene, WritesThePhaseAndTheModeLastSelectedIntoEveryFrame) {
    const json schedule = json::parse(R"([{"name": "start", "light": "D65", "cycles": 2},
        {"name": "lamp", "light": "3000K", "cycles": 2, "controls": {"white_balance": "auto_indoor"}},
        {"light": "D65", "cycles": 1, "controls": {"red_balance": 60}}])");
    const std::vector<json> frames = all_frames(source_with({{"schedule", schedule}}));
    const std::vector<json> expected = {
        {{"phase", "start"}},
        {{"phase", "start"}},
        {{"phase", "lamp"}, {"mode", "auto_indoor"}},
        {{"phase", "lamp"}, {"mode", "auto_indoor"}},
        {{"phase", "phase 3"}, {"mode", "auto_indoor"}},
    };
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]["meta"], expected[i]) << i;
    }
}

TEST(SyntheticScene, DefaultsAreAThirtyTwoByTwentyFourGridInDaylight) {
    const std::vector<json> frames = all_frames(json{{"type", "synthetic"}});
    ASSERT_EQ(frames.size(), 300u);
    EXPECT_EQ(frames[0]["in"]["awb.stat_in"]["width"], 32);
    EXPECT_EQ(frames[0]["in"]["awb.stat_in"]["height"], 24);
    EXPECT_EQ(frames[0]["truth"]["light"], "D65");
    // One frame at the default rate of 30 per second: 1000000 / 30, rounded to 33333.
    EXPECT_EQ(frames[1]["in"]["awb.frame_time_in"]["field1"], 33333);
}

struct InvalidCase {
    json members;           // merged into a valid source
    const char* message;    // part of the error text
};

// googletest finds this overload through the namespace of InvalidCase and uses it to show the
// parameter as JSON; without it a failing case would be printed as raw bytes.
void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.members.dump(); }

class SyntheticSceneValidation : public testing::TestWithParam<InvalidCase> {};

// The scene must refuse in its constructor. An exception of another type is not caught here and
// fails the test, and so does a message that lacks the expected part.
TEST_P(SyntheticSceneValidation, RefusesWithTheMemberNamed) {
    const InvalidCase& c = GetParam();
    try {
        host::SyntheticScene scene(source_with(c.members));
        FAIL() << "accepted " << c.members.dump();
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
}

// Wraps one valid phase, changed by `members`, as the schedule that source_with() merges in. It
// can replace or add members but not remove one, so the case of a phase without "cycles" spells
// out its schedule.
json phase_with(const json& members) {
    json phase{{"light", "D65"}, {"cycles", 1}};
    phase.update(members);
    return {{"schedule", json::array({phase})}};
}

// Each case breaks one thing in a valid source, so the error can come from nothing else. The grid
// cases sit just outside the limits, 0 and 257. The white level of 200 lies below the default
// black level of 256, and "awb.stat_in" as a time port clashes with the default statistics port.
INSTANTIATE_TEST_SUITE_P(
    Members, SyntheticSceneValidation,
    testing::Values(
        InvalidCase{{{"type", "recorded"}}, "source.type: expected \"synthetic\""},
        InvalidCase{{{"seeed", 1}}, "source: unknown member \"seeed\""},
        InvalidCase{{{"seed", -1}}, "source.seed"}, InvalidCase{{{"seed", 1.5}}, "source.seed"},
        InvalidCase{{{"grid", {32}}}, "source.grid: expected [width, height]"},
        InvalidCase{{{"grid", {0, 24}}}, "source.grid[0]"}, InvalidCase{{{"grid", {32, 257}}}, "source.grid[1]"},
        InvalidCase{{{"frame_rate", 0}}, "source.frame_rate"},
        InvalidCase{{{"frame_rate", "30"}}, "source.frame_rate"},
        InvalidCase{{{"pixels_per_block", 0}}, "source.pixels_per_block"},
        InvalidCase{{{"brightness", 0}}, "source.brightness"}, InvalidCase{{{"cycles", -1}}, "source.cycles"},
        InvalidCase{{{"noise", {{"slope", 0}}}}, "source.noise.slope"},
        InvalidCase{{{"noise", {{"floor", -1}}}}, "source.noise.floor"},
        InvalidCase{{{"noise", {{"white_level", 200}}}}, "source.noise.white_level"},
        InvalidCase{{{"noise", {{"gain", 1}}}}, "source.noise: unknown member \"gain\""},
        InvalidCase{{{"stats_port", "stat_in"}}, "source.stats_port"},
        InvalidCase{{{"stats_port", "awb."}}, "source.stats_port"},
        InvalidCase{{{"time_ports", "awb.frame_time_in"}}, "source.time_ports"},
        InvalidCase{{{"time_ports", {"awb.stat_in"}}}, "source.time_ports[0]: the in-port \"awb.stat_in\""},
        InvalidCase{{{"sensor_port", 3}}, "source.sensor_port"},
        InvalidCase{{{"control_ports", {{"zoom", "cam.zoom"}}}}, "unknown control \"zoom\""},
        InvalidCase{{{"schedule", json::array()}}, "source.schedule"},
        InvalidCase{phase_with({{"light", "D66"}}), "source.schedule[0].light: unknown light source \"D66\""},
        InvalidCase{phase_with({{"cycles", 0}}), "source.schedule[0].cycles"},
        InvalidCase{{{"schedule", {{{"light", "D65"}}}}}, "source.schedule[0].cycles"},
        InvalidCase{phase_with({{"colour", 1}}), "source.schedule[0]: unknown member \"colour\""},
        InvalidCase{phase_with({{"controls", {{"white_balance", 3}}}}),
                    "source.schedule[0].controls.white_balance"},
        InvalidCase{phase_with({{"controls", {{"red_balance", "70"}}}}), "source.schedule[0].controls.red_balance"},
        InvalidCase{phase_with({{"controls", {{"zoom", 2}}}}), "unknown control \"zoom\""},
        InvalidCase{phase_with({{"reconfigure", {{"awb", 1}}}}), "source.schedule[0].reconfigure"}));

// Kept apart from the cases above because source_with() gives an object whatever it merges.
TEST(SyntheticScene, RefusesASourceThatIsNoObject) {
    EXPECT_THROW(host::SyntheticScene(json::array()), std::invalid_argument);
}

// Neutral patches show the light itself: their chromaticity is the light's raw chromaticity.
TEST(SyntheticScene, NeutralPatchesShowTheRawChromaticityOfEveryLight) {
    for (const host::LightSource& light : host::light_sources()) {
        const std::vector<json> frames = all_frames(source_with({{"schedule", one_phase(light.name.c_str(), 1)}}));
        const json& stats = frames.at(0)["in"]["awb.stat_in"];
        // A neutral patch reflects the three channels alike, so its reflectance cancels in r / (r
        // + g + b) and the light's own ratio remains. The statistics scale that ratio by 512; the
        // tolerance of 1 leaves room for rounding and noise.
        const double sum = light.raw.r + light.raw.g + light.raw.b;
        for (std::size_t patch = white_patch; patch < white_patch + 5; ++patch) {
            for (const auto& block : patch_blocks(stats, patch)) {
                EXPECT_NEAR(block[1], 512.0 * light.raw.r / sum, 1.0) << light.name << " patch " << patch;
                EXPECT_NEAR(block[2], 512.0 * light.raw.b / sum, 1.0) << light.name << " patch " << patch;
            }
        }
    }
}

TEST(SyntheticScene, IntensityFollowsReflectanceLightAndBrightness) {
    const std::vector<json> frames =
        all_frames(source_with({{"brightness", 0.5}, {"schedule", one_phase("3000K", 1)}}));
    const host::LightSource& light = host::find_light_source("3000K");
    // The white patch's sRGB value 243 turned into linear reflectance, about 0.896. At brightness
    // 0.5, a light with raw response 1 in all channels would give an intensity near 2047 * 0.448 =
    // 917.
    const double white = std::pow((243 / 255.0 + 0.055) / 1.055, 2.4);
    const double mean_response = white * 0.5 * (light.raw.r + light.raw.g + light.raw.b) / 3.0;
    const auto blocks = patch_blocks(frames[0]["in"]["awb.stat_in"], white_patch);
    // Fixes how many blocks show the patch, and keeps the loop below from passing on an empty
    // list.
    ASSERT_EQ(blocks.size(), 4u);
    for (const auto& block : blocks) {
        EXPECT_NEAR(block[0], 2047.0 * mean_response, 1.5);
    }
}

// At brightness 4 all three channels reach the white level and become equal, so the light's colour
// is lost: intensity is at full scale, and r and b are 512 / 3 = 170.67, rounded to 171.
TEST(SyntheticScene, OverexposedWhiteClipsToGrey) {
    const std::vector<json> frames = all_frames(source_with({{"brightness", 4.0}, {"schedule", one_phase("D65", 1)}}));
    for (const auto& block : patch_blocks(frames[0]["in"]["awb.stat_in"], white_patch)) {
        EXPECT_EQ(block[0], 2047u);
        EXPECT_EQ(block[1], 171u);
        EXPECT_EQ(block[2], 171u);
    }
}

// Reference: mean of N(mean, sigma^2) clipped to [0, range], by numerical integration.
double clipped_mean_by_integration(double mean, double sigma, double range) {
    const int steps = 20000;
    // Midpoint sums over ten sigma to each side, in steps of a thousandth of sigma. `sigma` must
    // be above 0, since it divides. With mean 0, sigma 1 and a wide range the result is about
    // 0.399, not 0: the negative half counts as 0 and no longer balances the positive one.
    const double low = mean - 10 * sigma;
    const double step = 20 * sigma / steps;
    double total = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double x = low + (i + 0.5) * step;
        const double z = (x - mean) / sigma;
        const double density = std::exp(-0.5 * z * z) / (sigma * std::sqrt(2 * M_PI));
        total += std::clamp(x, 0.0, range) * density * step;
    }
    return total;
}

// Clipping at black lifts the dark channels of a dark block, which pulls its chromaticity
// towards grey; the amount follows the noise of the sensor properties.
TEST(SyntheticScene, NoiseClippedAtBlackPullsDarkChromaticityTowardsGrey) {
    const host::LightSource& light = host::find_light_source("D65");
    const host::Rgb red = host::chart_patches()[red_patch].reflectance;
    const double brightness = 0.05;
    // White level minus black level. The noise object below sets neither, so these are the scene's
    // defaults, and the two must stay in step.
    const double range = 4095 - 256;
    for (const double floor : {0.0, 20.0}) {
        const json noise{{"slope", 0.4}, {"floor", floor}};
        // Many pixels per block leave almost no noise in the block means: only the clipping bias.
        const std::vector<json> frames = all_frames(source_with({{"brightness", brightness},
                                                                 {"noise", noise},
                                                                 {"pixels_per_block", 1000000},
                                                                 {"schedule", one_phase("D65", 1)}}));
        double channel[3];
        const double reflectance[3] = {red.r * light.raw.r, red.g * light.raw.g, red.b * light.raw.b};
        for (int c = 0; c < 3; ++c) {
            // Variance grows with the signal and has the squared floor as its base. A reflectance
            // of 0.05 gives a signal of 9.6; with floor 20 sigma is about 20.1, and clipping at 0
            // lifts the mean to about 13.7. With floor 0 sigma is about 2, and the mean barely
            // moves.
            const double signal = range * brightness * reflectance[c];
            channel[c] = clipped_mean_by_integration(signal, std::sqrt(0.4 * signal + floor * floor), range);
        }
        const double expected_r = 512.0 * channel[0] / (channel[0] + channel[1] + channel[2]);
        for (const auto& block : patch_blocks(frames[0]["in"]["awb.stat_in"], red_patch)) {
            EXPECT_NEAR(block[1], expected_r, 1.0) << "floor " << floor;
        }
        // With the high floor the shift must exceed 30 steps of r, far beyond the tolerance of 1
        // above, so a scene that ignored the floor could not pass.
        if (floor > 0.0) {
            const double noiseless = 512.0 * reflectance[0] / (reflectance[0] + reflectance[1] + reflectance[2]);
            EXPECT_LT(expected_r, noiseless - 30.0);
        }
    }
}

// With one pixel per block the block mean carries the full pixel noise of the sensor model.
TEST(SyntheticScene, BlockNoiseMatchesTheSensorProperties) {
    const double slope = 0.4;
    const double floor = 2.5;
    const double range = 4095 - 256;
    const double brightness = 0.5;
    // One pixel per block means no averaging. 400 frames with four white blocks each give 1600
    // samples, and the fixed seed makes them the same on every run.
    const std::vector<json> frames = all_frames(source_with({{"pixels_per_block", 1},
                                                             {"brightness", brightness},
                                                             {"noise", {{"slope", slope}, {"floor", floor}}},
                                                             {"schedule", one_phase("D65", 400)}}));
    const host::LightSource& light = host::find_light_source("D65");
    // The green value serves for all three channels because the patch is neutral.
    const double white = host::chart_patches()[white_patch].reflectance.g;
    double variance_sum = 0.0;
    for (const double response : {light.raw.r, light.raw.g, light.raw.b}) {
        // The channels' noise is independent, so their variances add up. The formula has no term
        // for clipping and holds as long as the signal stays clear of both ends of the range.
        variance_sum += slope * range * brightness * white * response + floor * floor;
    }
    // Intensity is the mean of three channels scaled from 3839 to 2047, about 0.178 per unit of
    // their sum; a variance takes the square of that. Rounding to whole steps adds the variance of
    // a uniform error one step wide, 1/12.
    const double scale = 2047.0 / (3.0 * range);
    const double expected_variance = scale * scale * variance_sum + 1.0 / 12.0;  // plus rounding

    std::vector<double> intensities;
    for (const json& frame : frames) {
        for (const auto& block : patch_blocks(frame["in"]["awb.stat_in"], white_patch)) {
            intensities.push_back(block[0]);
        }
    }
    double mean = 0.0;
    for (const double v : intensities) {
        mean += v / double(intensities.size());
    }
    double variance = 0.0;
    for (const double v : intensities) {
        // Divides by one less than the count because the mean was taken from the same samples.
        variance += (v - mean) * (v - mean) / double(intensities.size() - 1);
    }
    // A variance estimated from 1600 normal samples scatters by about sqrt(2 / 1599), or 3.5
    // percent, so 12 percent leaves more than three times that.
    EXPECT_NEAR(variance, expected_variance, 0.12 * expected_variance);
}

}  // namespace
