// The frame line of one still image, in the replay format of lumenta-host run.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "images/block_statistics.h"
#include "images/labels_file.h"
#include "images/raw_image.h"

namespace host::images {

// The raw sensor's noise, in raw units: variance = slope x signal + floor^2.
struct SensorNoise {
    double slope;
    double floor;
};

struct StillFrame {
    std::string block;       // the AWB block's name in the pipeline
    std::size_t index = 0;   // position among the stills: its time stamp is index seconds
    std::string scene;       // the image's file name
    std::string image;       // the image's absolute path, for the report's thumbnails
    BlockMeans means;
    std::optional<SensorNoise> noise;  // with it, sensor properties from the image's levels
    std::optional<Label> label;        // the truth and the metadata
};

// {"in": {block.stat_in, block.frame_time_in[, block.sensor_raw_properties]}, "truth": ...,
// "meta": {"scene": ..., "image": ..., the label's metadata}}; "truth" only with a label.
nlohmann::ordered_json still_frame_line(const StillFrame& still, const RawImage& image);

}  // namespace host::images
