// End-to-end tests of "stats" and "render": images to frame lines, a run, and back to pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../host_process.h"
#include "images/image_reader.h"
#include "scene_image.h"

namespace {

using host_test::HostFolder;
using host_test::json_lines;
using nlohmann::json;
using test_images::Dng;
using test_images::Scene;

// The grey card of the scene's chart ("neutral 5") of a 16 x 12 grid over 64 x 48 samples: block
// (8, 7), pixels 64..71 x 56..63.
constexpr const char* card_pixels = "64,56,8,8";

// Renders the default scene under `light` and writes it as a DNG. `name` may hold a subfolder, as
// in "shots/a.dng", but that subfolder must exist already because nothing here creates it. The
// levels and the neutral are set before render_mosaic gets the Dng, and the file is written from
// what that call leaves in it.
std::string write_scene_dng(const HostFolder& folder, const std::string& name, const std::string& light) {
    Scene scene;
    scene.light = light;
    Dng dng;
    dng.black = {512, 512, 512, 512};
    dng.white = 16383;
    // The neutral is the same for each light, so this tag does not tell the stills apart. What the
    // tests expect as truth comes from labels or from the grey card.
    dng.as_shot_neutral = std::array<float, 3>{0.6f, 1.0f, 0.6f};
    test_images::render_mosaic(scene, dng);
    const std::string file = (folder.path() / name).string();
    test_images::write_dng(file, dng);
    return file;
}

// The example's AWB block alone, every still standing on its own.
json awb_pipeline() {
    std::ifstream in(LUMENTA_SOURCE_DIR "/examples/replay-pipeline.json");
    const json example = json::parse(in);
    // Stays null if the example has no block named "awb". The two assignments after the loop would
    // then build an object of just those two keys, without the example's tuning.
    json config;
    for (const json& block : example["blocks"]) {
        if (block["name"] == "awb") {
            config = block["config"];
        }
    }
    config["half_time_map"] = {0.0, 0.0, 0.0};
    config["noise_compensation_factor"] = 0.0;
    return {{"blocks", {host_test::block("awb", "AWB", config)}}};
}

// `value` must be an array of at least three numbers: indexing a const json past its end is
// undefined, and an element that is not a number throws.
std::array<double, 3> rgb_of(const json& value) { return {value[0], value[1], value[2]}; }

// The files are written in the order b, a, c, so lines in the order a, b, c cannot come from the
// order of creation. Three jobs work on the three images, so the order must also hold when they
// run side by side.
TEST(StatsCommand, WritesOneLabelledStillPerImageOfAFolderInNameOrder) {
    HostFolder folder;
    std::filesystem::create_directory(folder.path() / "shots");
    write_scene_dng(folder, "shots/b.dng", "D65");
    write_scene_dng(folder, "shots/a.dng", "3000K");
    write_scene_dng(folder, "shots/c.dng", "F11");
    // The quoted "g,2" has a comma inside one field. The empty lux of b.dng must leave the key out
    // of its meta rather than give a zero.
    folder.write("shots/labels.csv", "file,ct,group,lux\na.dng,3000,g01,200\nb.dng,6500,\"g,2\",\nc.dng,4000,g01,300\n");
    folder.write_json("curve.json", {{"ct", {3000.0, 6500.0}}, {"r_over_g", {0.8, 0.5}}, {"b_over_g", {0.4, 0.7}}});

    const auto result = folder.run("stats shots --grid 16x12 --labels shots/labels.csv --curve curve.json "
                                   "--out frames.jsonl --jobs 3");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const auto lines = json_lines(host_test::read_file(folder.path() / "frames.jsonl"));
    ASSERT_EQ(lines.size(), 3u);
    const char* scenes[] = {"a.dng", "b.dng", "c.dng"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]["meta"]["scene"], scenes[i]);
        // Stills get evenly spaced times from their place in the order: 0, 1000000 and 2000000.
        EXPECT_EQ(lines[i]["in"]["awb.frame_time_in"]["field1"], 1'000'000 * i);
        EXPECT_EQ(lines[i]["in"]["awb.stat_in"]["width"], 16);
        // Each block takes four numbers in one flat array, so 16 x 12 blocks give 768.
        EXPECT_EQ(lines[i]["in"]["awb.stat_in"]["blocks"].size(), 4u * 16 * 12);
    }
    // 3000 K is the curve's first knot, so its ratios come back as they stand and need no
    // tolerance.
    EXPECT_EQ(lines[0]["truth"], json({{"light", "3000K"}, {"rgb", {0.8, 1.0, 0.4}}}));
    const auto image = [&folder](const char* name) {
        return std::filesystem::absolute(folder.path() / "shots" / name).lexically_normal().string();
    };
    // Whole objects are compared, so an unexpected extra key fails too.
    EXPECT_EQ(lines[0]["meta"], json({{"scene", "a.dng"}, {"image", image("a.dng")}, {"group", "g01"}, {"lux", 200.0}}));
    EXPECT_EQ(lines[1]["meta"], json({{"scene", "b.dng"}, {"image", image("b.dng")}, {"group", "g,2"}}));
    // The label says 4000 K, and the truth follows it although the picture was rendered under F11.
    // That is 1000 / 3500 of the way from 3000 K to 6500 K, which gives about 0.714 for red and
    // 0.486 for blue.
    const auto c = rgb_of(lines[2]["truth"]["rgb"]);
    EXPECT_NEAR(c[0], 0.8 - 0.3 * 1000.0 / 3500.0, 1e-12);
    EXPECT_NEAR(c[2], 0.4 + 0.3 * 1000.0 / 3500.0, 1e-12);
}

TEST(StatsCommand, GreyCardLabelIsTheSceneLight) {
    HostFolder folder;
    for (const char* light : {"2700K", "3000K", "F11", "D65", "D75"}) {
        const std::string file = write_scene_dng(folder, std::string(light) + ".dng", light);
        // The second rectangle is the same card in fractions of the 128 x 96 picture: 0.5 * 128 =
        // 64, 0.5833 * 96 = 55.997, 0.0625 * 128 = 8 and 0.0834 * 96 = 8.006. Both forms must lead
        // to the same truth.
        for (const char* rectangle : {card_pixels, "0.5,0.5833,0.0625,0.0834"}) {
            const auto result = folder.run("stats " + file + " --grid 16x12 --grey " + std::string(rectangle));
            ASSERT_EQ(result.exit_code, 0) << result.err;
            // Without --out the frame lines come on the output that the harness captures; at(0)
            // throws if there is none.
            const auto truth = rgb_of(json_lines(result.out).at(0)["truth"]["rgb"]);
            const host::Rgb& raw = host::find_light_source(light).raw;
            EXPECT_NEAR(truth[0], raw.r / raw.g, 2e-3) << light << " " << rectangle;
            // Green is exactly 1 because the truth is scaled to its own green, as the expected
            // ratios are.
            EXPECT_EQ(truth[1], 1.0);
            EXPECT_NEAR(truth[2], raw.b / raw.g, 2e-3) << light << " " << rectangle;
        }
    }
}

// stats -> run -> render of a scene under 3000K: the AWB's gains make the grey card neutral.
TEST(StatsCommand, RoundTripOfAWarmSceneRendersANeutralCard) {
    HostFolder folder;
    write_scene_dng(folder, "warm.dng", "3000K");
    folder.write_json("pipeline.json", awb_pipeline());
    ASSERT_EQ(folder.run(std::string("stats warm.dng --grid 16x12 --grey ") + card_pixels + " --out frames.jsonl")
                  .exit_code,
              0);
    const auto run = folder.run("run pipeline.json --frames frames.jsonl --out out.jsonl --pstore pstore");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto out = json_lines(host_test::read_file(folder.path() / "out.jsonl"));
    // The run also writes lines that are not cycles, so the first line with a "cycle" key is
    // looked up rather than taken by index.
    const auto cycle = std::find_if(out.begin(), out.end(), [](const json& line) { return line.contains("cycle"); });
    ASSERT_NE(cycle, out.end());
    EXPECT_EQ((*cycle)["meta"]["scene"], "warm.dng");
    EXPECT_LT((*cycle)["angular_error_deg"]["awb.awb_gains"].get<double>(), 1.0);

    const auto render = folder.run("render warm.dng --from out.jsonl -o warm.png");
    ASSERT_EQ(render.exit_code, 0) << render.err;
    const auto picture = host::images::read_image((folder.path() / "warm.png").string());
    ASSERT_EQ(picture.width, 128u);
    // The card's middle pixels, linearised: within 3 % of their green.
    for (unsigned y = 58; y < 62; ++y) {
        // Columns 66..69 and rows 58..61 stay two pixels inside each edge of the 8 x 8 card, away
        // from the colours of the neighbouring patches.
        for (unsigned x = 66; x < 70; ++x) {
            // Values are interleaved, three a pixel: pixel (66, 58) starts at 3 * (58 * 128 + 66)
            // = 22470.
            const std::size_t k = 3 * (std::size_t(y) * picture.width + x);
            const double g = picture.values[k + 1];
            // Stops the test before the divisions below: on a black or very dark picture the
            // ratios would mean nothing.
            ASSERT_GT(g, 1000.0);
            EXPECT_NEAR(picture.values[k] / g, 1.0, 0.03) << x << "," << y;
            EXPECT_NEAR(picture.values[k + 2] / g, 1.0, 0.03) << x << "," << y;
        }
    }
}

// A folder of DNGs labelled by a labels file, judged still by still, scored, and each scene's
// gains rendered beside the camera's, grey world's and the truth's.
TEST(StatsCommand, FolderOfLabelledDngsEndToEnd) {
    HostFolder folder;
    std::filesystem::create_directory(folder.path() / "shots");
    // Lights of the outdoor set, the mode the AWB starts in.
    const char* lights[] = {"3000K", "F11", "D65"};
    std::string labels = "file,r_over_g,b_over_g,group\n";
    for (const char* light : lights) {
        write_scene_dng(folder, std::string("shots/") + light + ".dng", light);
        const host::Rgb& raw = host::find_light_source(light).raw;
        // These labels give the white point directly as two ratios, so this run needs no --curve.
        // std::to_string keeps six decimals, far finer than the 2 degree limits below.
        labels += std::string(light) + ".dng," + std::to_string(raw.r / raw.g) + "," + std::to_string(raw.b / raw.g) +
                  ",g1\n";
    }
    // The labels lie beside the image folder here, yet name the files without "shots/", just as a
    // labels file inside the folder does.
    folder.write("labels.csv", labels);
    folder.write_json("pipeline.json", awb_pipeline());
    const auto stats = folder.run("stats shots --grid 16x12 --labels labels.csv --out frames.jsonl");
    ASSERT_EQ(stats.exit_code, 0) << stats.err;
    const auto run = folder.run(
        "run pipeline.json --frames frames.jsonl --stills --out out.jsonl --pstore pstore --report report.html");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The report's scenes table shows each scene's image, balanced with the run's gains.
    const std::string report = host_test::read_file(folder.path() / "report.html");
    std::size_t pictures = 0;
    // Searching on from at + 1 steps past the tag just counted; from `at` itself the same tag
    // would be found for ever.
    for (auto at = report.find("<img class=\"scene-image\" src=\"data:image/png;base64,iVBORw0KGgo");
         at != std::string::npos; at = report.find("<img class=\"scene-image\"", at + 1)) {
        ++pictures;
    }
    EXPECT_EQ(pictures, std::size(lights));

    // Counted so that an output without cycle lines, for which the checks inside the loop would
    // never run, still fails.
    std::size_t cycles = 0;
    for (const json& line : json_lines(host_test::read_file(folder.path() / "out.jsonl"))) {
        if (line.contains("cycle")) {
            ++cycles;
            EXPECT_EQ(line["meta"]["group"], "g1");
            EXPECT_LT(line["angular_error_deg"]["awb.awb_gains"].get<double>(), 2.0) << line["meta"]["scene"];
        }
    }
    EXPECT_EQ(cycles, 3u);

    const auto score = folder.run("score out.jsonl --json");
    ASSERT_EQ(score.exit_code, 0) << score.err;
    const json figures = json::parse(score.out);
    EXPECT_EQ(figures["lines"], std::size(lights));
    // Each still must have both a truth and an estimate; otherwise the median below would rest on
    // fewer stills than were run.
    EXPECT_EQ(figures["unlabelled"], 0);
    EXPECT_EQ(figures["without_estimate"], 0);
    // No grouping is asked for, so the score has the single row "all".
    ASSERT_EQ(figures["rows"].size(), 1u);
    const json& all = figures["rows"][0];
    EXPECT_EQ(all["value"], "all");
    EXPECT_EQ(all["angular_error_deg"]["count"], std::size(lights));
    EXPECT_LT(all["angular_error_deg"]["median"].get<double>(), 2.0);

    for (const char* light : lights) {
        const std::string image = std::string("shots/") + light + ".dng";
        // Each round overwrites compare.png, so its size is checked before the next light is
        // rendered.
        const auto render = folder.run("render " + image + " --from out.jsonl --compare -o compare.png");
        ASSERT_EQ(render.exit_code, 0) << render.err;
        EXPECT_EQ(render.out, "compare.png: camera, grey world, awb, truth\n");
        // Four pictures of 64 pixels with three gaps of 8 make 280. Each is half as wide as the
        // 128 pixels of a plain render.
        EXPECT_EQ(host::images::read_image((folder.path() / "compare.png").string()).width, 4u * 64 + 3 * 8);
    }
}

}  // namespace
