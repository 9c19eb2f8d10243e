// The grey-card shots of examples/grey-card: the camera model's scene, chart and grey card
// included, under each of its black-body-like lights, as 16-bit linear PNGs with a labels file.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "../images/scene_image.h"
#include "synthetic_shots.h"

namespace calibrate_test {

// The card ("neutral 5" of the chart) of a 16 x 12 grid over 64 x 48 pixels: block (8, 7).
constexpr const char* example_card_pixels = "32,28,4,4";

// Two sessions, for a tune that holds one out at a time.
inline std::string example_group(std::size_t light_index) { return light_index % 2 == 0 ? "day1" : "day2"; }

inline std::string example_image_name(const std::string& light) { return "card-" + light + ".png"; }

// Writes the images and labels.csv (file, ct, group) into `folder`.
inline void write_grey_card_example(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::string labels = "file,ct,group\n";
    for (std::size_t i = 0; i < curve_lights().size(); ++i) {
        const std::string& light = curve_lights()[i];
        test_images::Scene scene;
        scene.light = light;
        test_images::write_png((folder / example_image_name(light)).string(), scene.sample_width,
                               scene.sample_height, 16, test_images::render_rgb(scene));
        labels += example_image_name(light) + "," + std::to_string(std::lround(kelvin_of(light))) + "," +
                  example_group(i) + "\n";
    }
    std::ofstream(folder / "labels.csv") << labels;
}

}  // namespace calibrate_test
