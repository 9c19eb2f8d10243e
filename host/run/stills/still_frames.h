// The frame lines of a stills run, read and decoded once: the prefix every still follows and
// the labelled stills.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "lumenta/pipeline.h"
#include "run/frame.h"
#include "run/frame_source.h"
#include "run/meta_inputs.h"

namespace host {

struct Still {
    std::size_t cycle = 0;  // index of its frame line
    Frame frame;
};

// A line that could not be decoded; it counts as a still when it comes after the prefix.
struct MalformedLine {
    std::size_t cycle = 0;
    std::string message;  // located in the frames ("frames.jsonl:3: ...")
};

struct StillFrames {
    std::vector<Frame> prefix;  // the lines before the first one with a "truth"
    std::vector<std::size_t> prefix_cycles;  // the index of each line of the prefix
    std::vector<Still> stills;  // the lines with a "truth" from there on, in order
    std::vector<MalformedLine> malformed;
    std::size_t unlabelled = 0;  // lines after the prefix without a "truth": not judged
};

// Reads every line of `frames`, decoded against the ports of `pipeline` with the values
// `inputs` takes from its meta, and hands each line's text to `on_line` and each decoded frame
// to `on_frame` when they are given (`frames` is then still at that line). Throws
// std::runtime_error when the frames cannot be read to their end.
StillFrames read_still_frames(FrameSource& frames, const Lumenta::Pipeline& pipeline, const MetaInputs& inputs,
                              const std::function<void(const std::string&)>& on_line = {},
                              const std::function<void(const Frame&)>& on_frame = {});

}  // namespace host
