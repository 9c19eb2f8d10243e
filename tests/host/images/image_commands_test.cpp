// Tests of the command lines of "stats" and "render": usage, refusals naming the file, outputs.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "../host_process.h"
#include "images/image_reader.h"
#include "scene_image.h"

namespace {

using host_test::HostFolder;
using host_test::json_lines;
using nlohmann::json;

// A 64 x 48 pixel DNG of the scene (32 x 24 samples) with a colour matrix and the camera's white.
void write_scene(const HostFolder& folder, const std::string& name) {
    // The 32 x 24 samples are divided into 8 x 6 blocks, so a run with --grid 8x6 gets blocks of 4
    // x 4 samples, each of one flat colour.
    test_images::Scene scene;
    scene.sample_width = 32;
    scene.sample_height = 24;
    scene.grid_width = 8;
    scene.grid_height = 6;
    test_images::Dng dng;
    // The levels have to be set before render_mosaic, which uses them to turn signals into raw
    // values: with a black of 0, a signal of 0.8 is stored as 13106 of 16383. render_mosaic itself
    // fills in the width, the height and the values.
    dng.white = 16383;
    dng.colour_matrix = std::array<float, 9>{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    dng.as_shot_neutral = std::array<float, 3>{0.5f, 1.0f, 0.7f};
    test_images::render_mosaic(scene, dng);
    test_images::write_dng((folder.path() / name).string(), dng);
}

// One run that must be refused: the arguments after the program's name, the exit code, and a piece
// of text that must occur somewhere in stderr. As the text is searched for, not compared whole, a
// case may give just the start of a message.
struct CommandCase {
    const char* arguments;
    int exit_code;
    const char* error;
};

TEST(ImageCommands, RefuseWrongUsageAndBadInputsNamingTheFile) {
    HostFolder folder;
    write_scene(folder, "shot.dng");
    folder.write("notes.txt", "not an image\n");
    folder.write("empty.jsonl", "");
    // The only row is for other.dng, so looking up shot.dng fails. The same file also serves as a
    // --from input whose first line is not JSON.
    folder.write("labels.csv", "file,r_over_g,b_over_g\nother.dng,0.5,0.7\n");
    // A map of 2 x 1 needs two gains per channel. Only g is short, so the message has to single
    // out that channel.
    folder.write("shading.json", R"({"width": 2, "height": 1, "r": [1, 1], "g": [1], "b": [1, 1]})");
    // Exit code 2 stands for a wrong command line, 1 for inputs or outputs that fail once the
    // arguments are accepted. Rectangles are checked in pixels: 60,0,8,8 ends at column 68 of 64,
    // and the fractions 0.5,0.5,0.6,0.1 become 32,24,38.4,4.8, which ends at 70.4. The rectangle
    // 0,0,4,4 lies inside but covers just 2 x 2 quads of the mosaic, hence 4 samples.
    const CommandCase cases[] = {
        {"stats", 2, "stats: no image given"},
        {"stats shot.dng --grid 0x4", 2, "--grid expects WxH, two integers from 1 to 4096, got \"0x4\""},
        {"stats shot.dng --grid 8", 2, "--grid expects WxH"},
        {"stats shot.dng --sat 2", 2, "--sat expects a number from 0.01 to 1, got \"2\""},
        {"stats shot.dng --grey 1,2,3", 2, "--grey expects 4 comma-separated numbers, got \"1,2,3\""},
        {"stats shot.dng --grey 1,1,1,1 --labels labels.csv --curve curve.json", 2,
         "stats: --curve turns labels by ct into a truth; with --grey the card is the truth"},
        {"stats shot.dng --noise 0,1", 2, "--noise expects a slope above 0"},
        {"stats shot.dng --jobs 1.5", 2, "--jobs expects a whole number of threads"},
        {"stats shot.dng --bogus", 2, "stats: unknown argument \"--bogus\""},
        {"stats missing.dng", 1, "missing.dng: no such file or folder"},
        {"stats notes.txt", 1, "notes.txt: not an image of a supported format"},
        {"stats shot.dng ./shot.dng", 1, "./shot.dng: a second image named \"shot.dng\""},
        {"stats shot.dng --grid 33x6", 1, "shot.dng: a grid of 33 x 6 blocks is larger than the image's 32 x 24 "
                                          "samples"},
        {"stats shot.dng --grid 8x6 --grey 60,0,8,8", 1, "shot.dng: the grey rectangle 60,0,8,8 (pixels) is empty or reaches "
                                              "outside the image of 64 x 48 pixels"},
        {"stats shot.dng --grid 8x6 --grey 0.5,0.5,0.6,0.1", 1, "shot.dng: the grey rectangle 32,24,38.4,4.8"},
        {"stats shot.dng --grid 8x6 --grey 0,0,4,4", 1, "shot.dng: the grey rectangle holds 4 unsaturated samples; at least 16"},
        {"stats shot.dng --grid 8x6 --labels labels.csv", 1, "shot.dng: no row for \"shot.dng\" in labels.csv"},
        {"stats shot.dng --shading shading.json", 1, "shading.json: \"g\" must be a list of 2 gains"},
        {"stats shot.dng --grid 8x6 --out no-such-folder/frames.jsonl", 1, "cannot write no-such-folder/frames.jsonl"},
        {"render shot.dng", 2, "render: the image and -o OUT.png are needed"},
        {"render shot.dng -o a.png", 2, "render: give either --gains or --from"},
        {"render shot.dng -o a.png --gains 1,0,1", 2, "--gains expects three gains above 0"},
        {"render notes.txt -o a.png --gains 1,1,1", 1, "notes.txt: not an image of a supported format"},
        {"render shot.dng -o a.png --from labels.csv", 1, "labels.csv: line 1: not JSON"},
        {"render shot.dng -o a.png --from empty.jsonl", 1, "empty.jsonl: no output line of scene \"shot.dng\" with "
                                                           "gains on awb.awb_gains"},
    };
    // The cases share one folder, so a file left behind by one run would be there for the next.
    // The arguments are added to each failure message because the expectations do not stop the
    // loop.
    for (const CommandCase& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments << ": " << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << ": " << result.err;
        // A refused command must leave stdout empty, so that a program reading it does not take
        // part of a result for a whole one.
        EXPECT_EQ(result.out, "") << c.arguments;
    }
    // The render cases that name an output use a.png, so one check after the loop covers them
    // together.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "a.png"));
}

TEST(ImageCommands, HelpDescribesEachCommand) {
    HostFolder folder;
    for (const char* command : {"stats", "render"}) {
        const auto result = folder.run(std::string(command) + " --help");
        EXPECT_EQ(result.exit_code, 0);
        // Searching backwards from position 0 can match only at the start, so this asks that the
        // help begins with the usage line. It is looked for on stdout because help that was asked
        // for is a result, with exit code 0.
        EXPECT_EQ(result.out.rfind(std::string("usage: lumenta-host ") + command, 0), 0u) << result.out;
    }
}

TEST(ImageCommands, StatsAddsSensorPropertiesFromTheImagesLevels) {
    HostFolder folder;
    write_scene(folder, "shot.dng");
    // The two numbers of --noise are the slope and then the floor. --block wb changes the prefix
    // of the input names, which is awb in the runs without it.
    const auto result = folder.run("stats shot.dng --grid 8x6 --noise 0.4,2.5 --block wb");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json line = json_lines(result.out).at(0);
    EXPECT_TRUE(line["in"].contains("wb.stat_in"));
    const json& properties = line["in"]["wb.sensor_raw_properties"];
    // The white level is the 16383 that write_scene stored in the DNG, since no option gives one.
    // Each property is compared with a list of one number.
    EXPECT_EQ(properties["white_level"], json({16383}));
    EXPECT_EQ(properties["black_level"], json({0.0}));
    EXPECT_EQ(properties["noise_slope"], json({0.4}));
    EXPECT_EQ(properties["noise_floor"], json({2.5}));
    // Neither --labels nor --grey is given, so there is nothing to derive a truth from and the key
    // must be absent.
    EXPECT_FALSE(line.contains("truth"));
}

TEST(ImageCommands, ShadingGainsScaleEachBlocksChannels) {
    HostFolder folder;
    write_scene(folder, "shot.dng");
    // A map of one cell applies the same gains to the entire image, so the expected values below
    // need only the constants 2, 1 and 0.5.
    folder.write("flat.json", R"({"width": 1, "height": 1, "r": [2], "g": [1], "b": [0.5]})");
    const auto plain = folder.run("stats shot.dng --grid 8x6");
    const auto shaded = folder.run("stats shot.dng --grid 8x6 --shading flat.json");
    ASSERT_EQ(shaded.exit_code, 0) << shaded.err;
    const json before = json_lines(plain.out).at(0)["in"]["awb.stat_in"]["blocks"];
    const json after = json_lines(shaded.out).at(0)["in"]["awb.stat_in"]["blocks"];
    // Each block takes four consecutive values, with r at offset 1 and b at offset 2.
    for (std::size_t k = 0; k < before.size(); k += 4) {
        // r and b of the 1/512 scale from R' = 2R, B' = B/2, recomputed from the unshaded r and b.
        const double r = before[k + 1].get<double>() / 512.0;
        const double b = before[k + 2].get<double>() / 512.0;
        // The three shares add to 1, which gives back g. For r = b = 0.25 and g = 0.5 the new sum
        // is 0.5 + 0.5 + 0.125 = 1.125, so r becomes 512 x 0.5 / 1.125 = 227.6 and b becomes 56.9.
        const double g = 1.0 - r - b;
        const double sum = 2.0 * r + g + 0.5 * b;
        // The tolerance of 2 leaves room for the rounding of the stored values, which the gain of
        // 2 enlarges when it starts from the rounded r.
        EXPECT_NEAR(after[k + 1].get<double>(), 512.0 * 2.0 * r / sum, 2.0) << "block " << k / 4;
        EXPECT_NEAR(after[k + 2].get<double>(), 512.0 * 0.5 * b / sum, 2.0) << "block " << k / 4;
    }
}

TEST(ImageCommands, RenderCompareShowsCameraGreyWorldGainsAndTruth) {
    HostFolder folder;
    write_scene(folder, "shot.dng");
    const auto single = folder.run("render shot.dng --gains 1.9,1,1.4 -o one.png");
    ASSERT_EQ(single.exit_code, 0) << single.err;
    const auto one = host::images::read_image((folder.path() / "one.png").string());
    EXPECT_EQ(one.width, 64u);
    EXPECT_EQ(one.height, 48u);

    // The grey rectangle provides the truth of the fourth panel. Its 16 x 16 pixels are 64
    // samples, above the minimum of 16.
    const auto compare = folder.run("render shot.dng --gains 1.9,1,1.4 -o four.png --compare --grey 0,0,16,16");
    ASSERT_EQ(compare.exit_code, 0) << compare.err;
    EXPECT_EQ(compare.out, "four.png: camera, grey world, awb, truth\n");
    const auto four = host::images::read_image((folder.path() / "four.png").string());
    // Panels have one pixel per sample, 32 x 24, unlike the full 64 x 48 of the single picture.
    // Four of them with three gaps of 8 make 152 columns.
    EXPECT_EQ(four.width, 4u * 32 + 3 * 8);
    // Each panel below its title's band: the 7-pixel glyphs with 3 pixels above and below.
    EXPECT_EQ(four.height, 24u + 13);
}

}  // namespace
