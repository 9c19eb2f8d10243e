// A labelled set of a tune: its pipeline, its stills decoded once, their groups, and the
// sensor's white-point curve.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/white_point_curve.h"
#include "lumenta/registry.h"
#include "run/meta_inputs.h"
#include "run/pipeline_file.h"
#include "run/stills/still_frames.h"

namespace host {

struct LabelledSetFiles {
    std::filesystem::path pipeline;
    std::filesystem::path frames;
    std::optional<std::filesystem::path> curve;
};

// The sets of the command line: a folder holding pipeline.json, stills.jsonl and optionally
// curve.json, or the paths PIPELINE FRAMES [CURVE] (a third path is taken as the curve when
// it holds a JSON object with "ct"). Throws std::invalid_argument for paths that make no set.
std::vector<LabelledSetFiles> labelled_set_files(const std::vector<std::string>& paths);

struct LabelledSet {
    std::string name;  // unique among the sets: the folder's name, else the pipeline's
    LabelledSetFiles files;
    PipelineLayout layout;
    std::size_t tuned_block = 0;  // index into layout.blocks
    WhitePointCurve curve;
    StillFrames frames;
    std::vector<std::string> groups;  // meta.group of each still, "" without one
    std::vector<std::string> clamped;  // meta.truth_clamped of each still as text ("true"), "" without one
    std::vector<std::string> scenes;  // meta.scene of each still, else "<set>:<line index>"
};

// Reads and decodes a set against the ports of its pipeline, with the in-port values
// `inputs_from_meta` takes from each line's meta. Without a curve file the curve
// runs through the outdoor sources of the tuned block that are named by a colour temperature.
// Throws std::runtime_error naming the file and what is wrong: no block `block` of type AWB,
// a malformed line, a still without a true colour, no stills.
LabelledSet read_labelled_set(const LabelledSetFiles& files, const std::string& block,
                              const Lumenta::Registry& registry,
                              const std::vector<InputFromMeta>& inputs_from_meta = {});

// Gives every set a distinct name, appending "-2", "-3", ... to repeated ones.
void make_names_unique(std::vector<LabelledSet>& sets);

}  // namespace host
