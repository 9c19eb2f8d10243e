// End-to-end test of the demo: files, settling of the estimate, hold and manual gains, replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "demo/demo.h"
#include "lumenta_util/atomic_file.h"
#include "run/camera_model.h"
#include "run/run_command.h"

namespace {

using nlohmann::json;

using lumenta_test::read_file;

// Angle in degrees between the light that the gains neutralise and the true light.
double angle_deg(const json& gains, const json& truth_rgb) {
    // Gains turn a light grey when each is the reciprocal of its channel, so the light is 1 /
    // gain. Gains of 2, 1, 1 belong to the light 0.5, 1, 1.
    const double light[3] = {1.0 / gains.at("r").get<double>(), 1.0 / gains.at("g").get<double>(),
                             1.0 / gains.at("b").get<double>()};
    double dot = 0.0, light_norm = 0.0, truth_norm = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double t = truth_rgb.at(c).get<double>();
        dot += light[c] * t;
        light_norm += light[c] * light[c];
        truth_norm += t * t;
    }
    // The cosine does not depend on the length of either vector, so brightness drops out. The
    // light 0.5, 1, 1 against a white truth of 1, 1, 1 gives 2.5 / sqrt(2.25 * 3) = 0.962, or 15.8
    // degrees. Rounding can lift the quotient of two parallel vectors just above 1, where acos
    // would return NaN; the minimum prevents that.
    return std::acos(std::min(1.0, dot / std::sqrt(light_norm * truth_norm))) * 180.0 / M_PI;
}

// Sorts its own copy, so the caller's order stays. The values must not be empty. For 3, 1, 2, 10
// the two middle values are 2 and 3, giving 2.5.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// One entry of the demo's schedule. `first` counts from the start of the whole run, so the phase
// covers the cycles `first` to `first + cycles - 1`.
struct Phase {
    std::string name;
    std::size_t first;
    std::size_t cycles;
};

class DemoRun : public testing::Test {
protected:
    // The demo runs once for the whole suite and the tests only read what it left, so they do not
    // depend on each other's order.
    static void SetUpTestSuite() {
        dir_ = new lumenta_test::TempDir();
        // The status is only kept here; SetUp asserts it before each test and prints the
        // diagnostics with it.
        status_ = host::run_demo(dir_->path(), table_, diagnostics_);
        std::ifstream output(dir_->path() / "output.jsonl");
        cycles_ = host::read_cycle_lines(output);
        std::size_t first = 0;
        const json pipeline = json(host::demo_pipeline(dir_->path()));
        for (const json& entry : pipeline.at("source").at("schedule")) {
            // The first cycle is the sum of all earlier lengths: phases of 100 and 60 cycles start
            // at 0 and 100, and the next one at 160. Phase names serve as keys and so have to be
            // distinct.
            phases_[entry.at("name")] = {entry.at("name"), first, entry.at("cycles")};
            first += entry.at("cycles").get<std::size_t>();
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    void SetUp() override {
        // These assertions stop a test before its body runs, as the bodies index the cycles and
        // phases without checking that the demo got that far.
        ASSERT_EQ(status_, 0) << diagnostics_.str();
        ASSERT_EQ(cycles_.size(), 360u);
    }

    static const json& gains_at(std::size_t cycle) { return cycles_.at(cycle).at("out").at("awb.awb_gains"); }
    static double error_at(std::size_t cycle) {
        return angle_deg(gains_at(cycle), cycles_.at(cycle).at("truth").at("rgb"));
    }
    static double settled_median(const Phase& phase) {
        std::vector<double> errors;
        // Only the second half of the phase counts, which leaves the estimate time to settle. A
        // phase of 60 cycles from 120 on uses 150 to 179.
        for (std::size_t cycle = phase.first + phase.cycles / 2; cycle < phase.first + phase.cycles; ++cycle) {
            errors.push_back(error_at(cycle));
        }
        return median_of(errors);
    }

    // Held by pointer so that the folder is created with the suite and deleted in
    // TearDownTestSuite, rather than living as long as the program's static objects.
    static lumenta_test::TempDir* dir_;
    static int status_;
    static std::ostringstream table_;
    static std::ostringstream diagnostics_;
    static std::vector<json> cycles_;
    static std::map<std::string, Phase> phases_;
};

lumenta_test::TempDir* DemoRun::dir_ = nullptr;
// -1 cannot be mistaken for a finished run before SetUpTestSuite has stored the real status.
int DemoRun::status_ = -1;
std::ostringstream DemoRun::table_;
std::ostringstream DemoRun::diagnostics_;
std::vector<json> DemoRun::cycles_;
std::map<std::string, Phase> DemoRun::phases_;

TEST_F(DemoRun, WritesItsFilesAndRemovesTheRuntimeFile) {
    const std::filesystem::path& dir = dir_->path();
    for (const char* file : {"output.jsonl", "frames.jsonl", "overlay.txt"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / file)) << file;
    }
    // The expected text is generated for the same folder, because the folder's path is part of the
    // pipeline.
    EXPECT_EQ(read_file(dir / "demo-pipeline.json"), host::demo_pipeline(dir).dump(2) + "\n");
    EXPECT_EQ(read_file(dir / "replay-pipeline.json"), host::replay_pipeline(dir).dump(2) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "runtime-config.json"));
    bool hold_stored = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "demo-pstore")) {
        // rfind with position 0 tests for a prefix; whatever follows "wb_hold" in the file name is
        // left open.
        hold_stored = hold_stored || entry.path().filename().string().rfind("wb_hold", 0) == 0;
    }
    EXPECT_TRUE(hold_stored);
}

TEST_F(DemoRun, OverlayFileHoldsEveryOverlayTextWithItsCycle) {
    std::istringstream overlay(read_file(dir_->path() / "overlay.txt"));
    std::vector<std::string> expected;
    for (const json& line : cycles_) {
        // A cycle without a status is treated like one without an overlay text. The 360 cycles
        // last 12 seconds at 30 per second, so 5 texts per second make the 60 expected below.
        const json status = line.value("status", json::object());
        if (status.contains("DYNAMIC_TEXT/DYNAMIC_TEXT_IS1")) {
            expected.push_back(std::to_string(line.at("cycle").get<int>()) + "\t" +
                               status["DYNAMIC_TEXT/DYNAMIC_TEXT_IS1"].get<std::string>());
        }
    }
    // The overlay runs at 5 per second on 30 frames per second.
    EXPECT_EQ(expected.size(), 60u);
    std::vector<std::string> lines;
    for (std::string text; std::getline(overlay, text);) {
        lines.push_back(text);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.at(0).rfind("0\tgains  1.89/ 1.00/ 1.45 est", 0), 0u) << lines.at(0);
}

TEST_F(DemoRun, AutomaticPhasesSettleBelowThreeDegrees) {
    for (const char* name : {"daylight", "indoor"}) {
        EXPECT_LT(settled_median(phases_.at(name)), 3.0) << name;
    }
}

TEST_F(DemoRun, ErrorFallsAfterTheChangeToTheIndoorLight) {
    const Phase& indoor = phases_.at("indoor");
    // An error above 10 degrees shows that the gains still fit the previous light; only then do
    // the two limits relative to it mean anything.
    const double at_change = error_at(indoor.first);
    EXPECT_GT(at_change, 10.0);
    // 15 cycles are half a second at 30 frames per second.
    EXPECT_LT(error_at(indoor.first + 15), at_change / 2);
    EXPECT_LT(settled_median(indoor), at_change / 5);
}

TEST_F(DemoRun, HoldKeepsTheLastIndoorGainsUnderDaylight) {
    const Phase& hold = phases_.at("hold");
    for (std::size_t cycle = hold.first; cycle < hold.first + hold.cycles; ++cycle) {
        // The reference is the last cycle before the hold, and equality is exact: already the
        // first held cycle must repeat it without drift.
        EXPECT_EQ(gains_at(cycle), gains_at(hold.first - 1)) << cycle;
    }
    // The held gains suit the indoor light, so a large error under daylight proves that the
    // estimate is not followed.
    EXPECT_GT(settled_median(hold), 10.0);
}

// Manual gains without stored ones are those of the reference light D55; a red balance of 60
// multiplies the red gain by 8^(0.1 t + 0.9 t^2) with t = 60 / 50 - 1.
TEST_F(DemoRun, ManualGainsFollowTheReferenceLightAndTheRedBalance) {
    const json outdoor = json(host::awb_light_set(host::LightSet::outdoor));
    const auto& names = outdoor.at("illuminants");
    // The list has to contain D55, as its position is the index into wb_r and wb_b, which run
    // parallel to the names.
    const std::size_t d55 = std::size_t(std::find(names.begin(), names.end(), "D55") - names.begin());
    const double r = 512.0 * outdoor["wb_r"][d55].get<double>();
    const double b = 512.0 * outdoor["wb_b"][d55].get<double>();
    // Red, green and blue add up to 512, so green is what the other two leave. The 512 cancels in
    // the gains: for wb_r = wb_b = 0.25 they are 128, 256 and 128, and both g / r and g / b are 2.
    const double g = 512.0 - r - b;
    const json& manual = gains_at(phases_.at("manual").first + 1);
    EXPECT_NEAR(manual.at("r").get<double>(), g / r, 1e-4);
    EXPECT_EQ(manual.at("g").get<double>(), 1.0);
    EXPECT_NEAR(manual.at("b").get<double>(), g / b, 1e-4);

    const double t = 60.0 / 50.0 - 1.0;
    const json& balanced = gains_at(phases_.at("red balance").first + 1);
    // With t = 0.2 the exponent is 0.02 + 0.036 = 0.056, and 8^0.056 multiplies the red gain by
    // about 1.12. Blue must stay as it was.
    EXPECT_NEAR(balanced.at("r").get<double>(), g / r * std::pow(8.0, 0.1 * t + 0.9 * t * t), 1e-4);
    EXPECT_NEAR(balanced.at("b").get<double>(), g / b, 1e-4);
}

TEST_F(DemoRun, SummaryAndTableAgreeWithTheOutputLines) {
    const json source = json(host::demo_pipeline(dir_->path()).at("source"));
    const std::vector<host::PhaseSummary> summary = host::summarize_phases(source, cycles_);
    // In the order of the schedule. The last phase, with the red balance changed, is still in
    // manual mode, hence the second "manual".
    const std::vector<std::string> modes{"auto_outdoor", "auto_indoor", "hold", "manual", "manual"};
    ASSERT_EQ(summary.size(), modes.size());
    for (std::size_t i = 0; i < summary.size(); ++i) {
        const Phase& phase = phases_.at(summary[i].name);
        EXPECT_EQ(summary[i].first_cycle, phase.first);
        EXPECT_EQ(summary[i].mode, modes[i]);
        ASSERT_TRUE(summary[i].settled_error_deg.has_value());
        // The summary's value is compared with the median worked out independently in this
        // fixture, over the same second half of the phase.
        EXPECT_NEAR(*summary[i].settled_error_deg, settled_median(phase), 1e-6) << phase.name;
        const json& last = gains_at(phase.first + phase.cycles - 1);
        EXPECT_EQ(summary[i].gains, (std::vector<double>{last.at("r"), last.at("g"), last.at("b")}));
        EXPECT_EQ(summary[i].overlay.rfind("gains ", 0), 0u);
        EXPECT_NE(table_.str().find(phase.name), std::string::npos);
    }
}

// The score by phase after the table: per phase the median of all its cycles' angular errors.
TEST_F(DemoRun, PrintsTheScoreOfEveryPhaseAfterTheTable) {
    const std::string text = table_.str();
    // The rows are searched from this heading on, because the table before it names the phases
    // too.
    const auto scores = text.find("Scores of every cycle by phase");
    ASSERT_NE(scores, std::string::npos) << text;
    for (const auto& [name, phase] : phases_) {
        std::vector<double> errors;
        // Takes every cycle of the phase, including those in which the estimate is still moving,
        // unlike settled_median.
        for (std::size_t cycle = phase.first; cycle < phase.first + phase.cycles; ++cycle) {
            errors.push_back(error_at(cycle));
        }
        char row[128];
        std::snprintf(row, sizeof row, "phase=%s", name.c_str());
        const auto at = text.find(row, scores);
        ASSERT_NE(at, std::string::npos) << name << "\n" << text;
        // The median is padded to seven characters with two decimals, so 1.234 is looked for as
        // three spaces and 1.23.
        std::snprintf(row, sizeof row, " %zu  estimate %7.2f", phase.cycles, median_of(errors));
        // Only the 80 characters from the phase's label on are searched, which keeps the match
        // near this phase's own row.
        EXPECT_NE(text.substr(at, 80).find(row), std::string::npos) << row << "\n" << text.substr(at, 80);
    }
}

TEST_F(DemoRun, ReplayOfTheRecordedFramesGivesTheSameOutputLines) {
    const lumenta_test::TempDir replay_dir;
    host::RunOptions options;
    options.pipeline_file = dir_->path() / "replay-pipeline.json";
    options.frames = (dir_->path() / "frames.jsonl").string();
    options.out = (replay_dir.path() / "replay.jsonl").string();
    // A store of its own keeps the replay from starting with the values that the demo saved, such
    // as its hold; otherwise the first cycles could differ.
    options.pstore = replay_dir.path() / "pstore";
    std::ostringstream diagnostics;
    ASSERT_EQ(host::run_pipeline(options, diagnostics), 0) << diagnostics.str();
    EXPECT_EQ(read_file(replay_dir.path() / "replay.jsonl"), read_file(dir_->path() / "output.jsonl"));
}

}  // namespace

namespace {

TEST(DemoFiles, LinksPlantedAtTheTemporaryNamesAreNeverFollowed) {
    const lumenta_test::TempDir dir;
    const std::filesystem::path out_dir = dir.path() / "out";
    // The folder has to exist before the demo runs, since the links are planted in it.
    std::filesystem::create_directories(out_dir);
    const char* const written[] = {"demo-pipeline.json", "replay-pipeline.json", "overlay.txt"};
    for (const char* name : written) {
        // The temporary name this thread's writer uses, and the plain ".tmp" beside it.
        const std::string target = (out_dir / name).string();
        // The temporary name depends on the thread, so it must be asked for on the thread that
        // calls run_demo below.
        for (const std::string& planted : {util::temporary_path_for(target), target + ".tmp"}) {
            const std::filesystem::path victim =
                dir.path() / ("victim-" + std::filesystem::path(planted).filename().string());
            // Each link points to a file with known content outside the output folder. A writer
            // that opened the link would replace that content.
            std::ofstream(victim) << "precious";
            std::filesystem::create_symlink(victim, planted);
        }
    }
    std::ostringstream table;
    std::ostringstream diagnostics;
    ASSERT_EQ(host::run_demo(out_dir, table, diagnostics), 0) << diagnostics.str();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("victim-", 0) == 0) {
            EXPECT_EQ(read_file(entry.path()), "precious") << entry.path();
        }
    }
    for (const char* name : written) {
        // symlink_status looks at the entry itself, so a link left in place of the file fails here
        // even if it leads to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out_dir / name))) << name;
    }
    EXPECT_EQ(read_file(out_dir / "demo-pipeline.json"), host::demo_pipeline(out_dir).dump(2) + "\n");
    EXPECT_FALSE(read_file(out_dir / "overlay.txt").empty());
}

}  // namespace
