// Decoding of one frame line into what its cycle does, checked against the pipeline's ports.
#pragma once

#include <string>

#include "lumenta/pipeline.h"
#include "run/frame.h"

namespace host {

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
