// Decoding of one frame line into what its cycle does, checked against the pipeline's ports.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumenta/block_configuration.h"
#include "lumenta/datatype.h"
#include "lumenta/pipeline.h"
#include "score/colour_temperature.h"

namespace host {

struct FrameDelivery {
    std::string block;
    std::string port;
    Lumenta::Datatype type;
    std::shared_ptr<const void> value;
};

struct FrameReconfiguration {
    std::string block;
    Lumenta::BlockConfiguration config;  // without the light-source sets' "ct"
    ColourTemperatureLocus locus;        // of its light sources
};

// The longest wait a frame line may ask for: a minute is far beyond any frame interval, and a
// mistyped value cannot stall the run for days.
constexpr int max_sleep_ms = 60'000;

// What one frame line asks for; every member of the line is optional.
struct Frame {
    int sleep_ms = 0;
    std::vector<FrameReconfiguration> reconfigure;  // in pipeline order
    std::vector<FrameDelivery> in;
    std::optional<nlohmann::json> truth;                 // copied to the output line
    std::optional<std::array<double, 3>> truth_rgb;      // "rgb" of the truth, when given
    std::optional<nlohmann::json> meta;                  // copied to the output line
};

// Parses and checks the whole line: "sleep_ms" an integer from 0 to max_sleep_ms, "reconfigure"
// an object of block name -> configuration object (whose light sets' "ct" the host takes),
// "in" an object of "block.port" -> value in the JSON form of the port's data type, "truth"
// an object whose optional "rgb" holds three non-negative numbers, "meta" any object. Throws
// std::invalid_argument saying what is wrong and where. A line is decoded by
// decode_frame_quickly, or by decode_frame_from_tree when that gives up.
Frame decode_frame(const std::string& line, const Lumenta::Pipeline& pipeline);

class MetaInputs;

// The same, then the in-port values that `inputs` takes from the line's "meta" (meta_inputs.h):
// how every command reads frame lines.
Frame decode_frame(const std::string& line, const Lumenta::Pipeline& pipeline, const MetaInputs& inputs);

// The same from a JSON tree of the whole line: the reference, whose refusals name the column.
Frame decode_frame_from_tree(const std::string& line, const Lumenta::Pipeline& pipeline);

}  // namespace host
