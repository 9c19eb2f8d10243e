// The grey-card example as shipped, and the walkthrough of docs/tuning.md run as written on it:
// stats -> calibrate -> tune -> run -> report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "../host_process.h"
#include "grey_card_example.h"
#include "images/image_reader.h"

namespace {

using host_test::HostFolder;
using nlohmann::json;

// Keeps the shipped grey-card example and the documented walkthrough in step with the program. One
// test regenerates the example in a temporary folder and compares it with the shipped files, or
// rewrites those first when asked. The other extracts the command lines from the docs, runs them
// in order on a copy of the example, and checks that the resulting curve agrees with the whites
// measured in the shots.
const std::filesystem::path shipped = std::filesystem::path(LUMENTA_SOURCE_DIR) / "examples" / "grey-card";

// LUMENTA_REFRESH_EXAMPLES=1 rewrites the shipped example instead of comparing with it.
TEST(GreyCardExample, ShippedImagesAndLabelsAreWhatTheWriterWrites) {
    // Only the presence of the variable counts, so a value of 0 also rewrites the files. The
    // comparison still runs afterwards, now against the fresh files.
    if (std::getenv("LUMENTA_REFRESH_EXAMPLES") != nullptr) {
        calibrate_test::write_grey_card_example(shipped);
    }
    HostFolder folder;
    calibrate_test::write_grey_card_example(folder.path());
    const std::string hint = " differs from what the writer writes; refresh it with LUMENTA_REFRESH_EXAMPLES=1 "
                             "build/bin/host_tests --gtest_filter=GreyCardExample.*";
    EXPECT_EQ(host_test::read_file(shipped / "labels.csv"), host_test::read_file(folder.path() / "labels.csv"))
        << "labels.csv" << hint;
    for (const std::string& light : calibrate_test::curve_lights()) {
        const std::string name = calibrate_test::example_image_name(light);
        // Images are compared by decoded pixels and not by bytes, so a PNG compressed differently
        // still matches.
        const auto expected = host::images::read_image((folder.path() / name).string());
        const auto found = host::images::read_image((shipped / name).string());
        EXPECT_EQ(found.values, expected.values) << name << hint;
        EXPECT_EQ(found.width, expected.width) << name << hint;
    }
}

// The command lines of the walkthrough: its indented lines that start with "lumenta-host".
std::vector<std::string> walkthrough_commands() {
    std::istringstream doc(host_test::read_file(std::filesystem::path(LUMENTA_SOURCE_DIR) / "docs" / "tuning.md"));
    std::vector<std::string> commands;
    bool inside = false;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("## ", 0) == 0) {
            // Each second-level heading switches collection on or off. A "### " heading does not
            // begin with "## ", so subsections stay part of the walkthrough.
            inside = line.find("From grey-card shots") != std::string::npos;
        } else if (inside && line.rfind("    lumenta-host ", 0) == 0) {
            commands.push_back(line.substr(std::string("    lumenta-host ").size()));
        }
    }
    return commands;
}

TEST(GreyCardWalkthrough, EveryCommandOfTheDocsRunsAsWrittenOnTheExample) {
    HostFolder folder;
    // The copy below creates only the last folder of its target, so the parent has to exist first.
    std::filesystem::create_directories(folder.path() / "examples");
    std::filesystem::copy(shipped, folder.path() / "examples" / "grey-card");
    const std::vector<std::string> commands = walkthrough_commands();
    // Without this check a renamed heading would give an empty list, and the loop would pass
    // without running anything.
    ASSERT_GE(commands.size(), 4u) << "docs/tuning.md lost its walkthrough";
    for (const std::string& command : commands) {
        const auto result = folder.run(command);
        // Later commands use the files of earlier ones, so the first failure ends the test.
        ASSERT_EQ(result.exit_code, 0) << command << "\n" << result.err;
    }
    // The card gives each shot the camera's white; the curve runs through them.
    const auto shots = host_test::json_lines(host_test::read_file(folder.path() / "shots.jsonl"));
    ASSERT_EQ(shots.size(), calibrate_test::curve_lights().size());
    const json curve = json::parse(host_test::read_file(folder.path() / "curve.json"));
    for (const json& shot : shots) {
        const double kelvin = shot["meta"]["ct"];
        const auto& ct = curve["ct"];
        // The lookup is exact: every labelled temperature has to be a knot of its own. Its
        // position then indexes the ratio lists, which run parallel to "ct".
        const auto at = std::find(ct.begin(), ct.end(), kelvin);
        ASSERT_NE(at, ct.end()) << kelvin << " is no knot";
        const auto knot = static_cast<std::size_t>(at - ct.begin());
        // The truth is compared without dividing by its G, which holds only while the shots are
        // written with G equal to 1.
        EXPECT_NEAR(curve["r_over_g"][knot].get<double>(), shot["truth"]["rgb"][0].get<double>(), 2e-3) << kelvin;
        EXPECT_NEAR(curve["b_over_g"][knot].get<double>(), shot["truth"]["rgb"][2].get<double>(), 2e-3) << kelvin;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "calibration.html"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "report.html"));
}

}  // namespace
