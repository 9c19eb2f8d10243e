// The calibrate command: its files read back by the curve readers of tune and stats, the
// outlier in its table, its refusals, and its command line.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "../host_process.h"
#include "base/white_point_curve.h"
#include "calibrate/calibrate_command.h"

namespace {

using host::calibrate::CalibrateOptions;
using host_test::HostFolder;

// Shots on a known smooth curve, two a temperature, and one mislabelled: a 2800 K light
// labelled 5200 K.
constexpr const char* shots_csv =
    "ct,r_over_g,b_over_g\n"
    "2800,0.9000,0.3000\n2800,0.9010,0.3005\n3300,0.8000,0.3800\n3300,0.8005,0.3795\n"
    "4200,0.6900,0.4900\n4200,0.6895,0.4905\n5200,0.6100,0.5900\n5200,0.6105,0.5895\n"
    "5200,0.9000,0.3000\n"
    "6500,0.5400,0.6800\n6500,0.5395,0.6805\n7500,0.5000,0.7400\n7500,0.5005,0.7395\n";

// Runs the command in-process with every output requested, then reads back each file it wrote. The
// shots cover 2800 K to 7500 K and the extension asks for 2500 K to 9000 K, so both ends of the
// curve are extrapolated.
TEST(CalibrateCommand, WritesACurveBothReadersReadAndFlagsTheMislabelledShot) {
    HostFolder folder;
    CalibrateOptions options;
    options.inputs = {folder.write("shots.csv", shots_csv).string()};
    options.curve_out = (folder.path() / "curve.json").string();
    // The test does not create "start" itself, so reading pipeline.json below also needs the
    // command to have made its folder.
    options.pipeline_out = (folder.path() / "start" / "pipeline.json").string();
    options.report = (folder.path() / "calibration.html").string();
    options.extend = host::calibrate::CurveSpan{2500.0, 9000.0};
    std::ostringstream out;
    ASSERT_EQ(host::calibrate::run_calibrate(options, out), 0);

    const std::string table = out.str();
    std::istringstream rows(table);
    std::size_t outlier_rows = 0;
    for (std::string row; std::getline(rows, row);) {
        if (row.find("OUTLIER") != std::string::npos) {
            ++outlier_rows;
            EXPECT_EQ(row.rfind(options.inputs[0] + ":10 ", 0), 0u) << row;
        }
    }
    EXPECT_EQ(outlier_rows, 1u) << table;
    EXPECT_NE(table.find("1 outlier (more than 3 robust deviations"), std::string::npos) << table;

    const host::WhitePointCurve tuned = host::read_white_point_curve(options.curve_out);
    EXPECT_EQ(tuned.lowest_ct(), 2500.0);
    EXPECT_EQ(tuned.highest_ct(), 9000.0);
    const auto white = host::read_white_point_curve(options.curve_out).white_at(5200.0);
    // The two good shots at 5200 K average (0.6100 + 0.6105) / 2 = 0.61025. With the mislabelled
    // 0.9000 included the mean would be about 0.707, far outside the tolerance.
    EXPECT_NEAR(white[0], 0.61025, 2e-3);  // the shots' mean, not pulled by the mislabelled one
    EXPECT_NEAR(white[2], 0.58975, 2e-3);
    const auto written = nlohmann::json::parse(host_test::read_file(options.curve_out));
    // The measured range stays that of the shots, although the knots now reach from 2500 K to 9000
    // K.
    EXPECT_EQ(written["measured_ct"], nlohmann::json({2800.0, 7500.0}));
    EXPECT_EQ(written["extrapolated"].front(), true);
    EXPECT_EQ(written["fit"]["outliers"], 1);

    const auto pipeline = nlohmann::json::parse(host_test::read_file(options.pipeline_out));
    EXPECT_EQ(pipeline["blocks"][0]["type"], "AWB");
    const std::string page = host_test::read_file(options.report);
    EXPECT_NE(page.find("id=\"calibration-plane\""), std::string::npos);
    EXPECT_NE(page.find("class=\"shot outlier\""), std::string::npos);
    EXPECT_NE(page.find("class=\"curve extrapolated\""), std::string::npos);
}

// The shots have three distinct temperatures and one below 3500 K, so the missing daylight is the
// only ground for refusal. The output path is given, which makes its absence afterwards
// meaningful.
TEST(CalibrateCommand, RefusesShotsWithoutDaylightAndWritesNothing) {
    HostFolder folder;
    CalibrateOptions options;
    options.inputs = {folder.write("warm.csv", "ct,r_over_g,b_over_g\n2800,0.9,0.3\n3300,0.8,0.38\n4200,0.69,0.49\n")
                          .string()};
    options.curve_out = (folder.path() / "curve.json").string();
    std::ostringstream out;
    try {
        host::calibrate::run_calibrate(options, out);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("a usable curve needs a shot above 5500 K"), std::string::npos)
            << error.what();
    }
    // The refusal has to come before the curve file is opened, or an empty or partial file would
    // be left behind.
    EXPECT_FALSE(std::filesystem::exists(options.curve_out));
}

TEST(CalibrateCli, RefusesWrongUsageAndReportsRefusals) {
    HostFolder folder;
    // The command lines name this file without a folder, so the program has to run with this
    // folder as its working directory.
    folder.write("warm.csv", "ct,r_over_g,b_over_g\n2800,0.9,0.3\n3300,0.8,0.38\n4200,0.69,0.49\n");
    // Exit code 2 stands for wrong usage and 1 for shots that are refused. The last two rows use
    // the same shots: alone they stop at 4200 K and fail, while an extension to 6500 K passes the
    // 5500 K mark and succeeds.
    const struct {
        const char* arguments;
        int exit_code;
        const char* error;
    } cases[] = {
        {"calibrate warm.csv", 2, "calibrate: give at least one INPUT and -o CURVE.json"},
        {"calibrate warm.csv -o c.json --extend 7000,3000", 2, "--extend expects two temperatures K1,K2"},
        {"calibrate warm.csv -o c.json --extend 3000", 2, "--extend expects two temperatures K1,K2"},
        {"calibrate warm.csv -o c.json --extend 1e-300,6500", 2, "1000 <= K1 < K2 <= 100000"},
        {"calibrate warm.csv -o c.json --bogus", 2, "calibrate: unknown argument \"--bogus\""},
        {"calibrate warm.csv -o c.json", 1, "a usable curve needs a shot above 5500 K (daylight, shade)"},
        {"calibrate warm.csv -o c.json --extend 2800,6500", 0, ""},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments << "\n" << result.err;
        // An empty expected text is found in any string, so for the successful row only the exit
        // code is really checked.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
    }
    EXPECT_EQ(folder.run("calibrate --help").exit_code, 0);
}

}  // namespace
