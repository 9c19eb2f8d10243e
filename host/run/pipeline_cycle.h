// What every way of running a pipeline shares: the plug-ins of a pipeline file, the parts of
// a cycle of a frame line, and its output line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumenta/pipeline.h"
#include "run/cycle_colour_temperatures.h"
#include "run/frame.h"
#include "run/pipeline_file.h"
#include "run/stage_recorder.h"

namespace host {

// The plug-ins a pipeline file names, or the one built beside the host when it names none.
std::vector<std::filesystem::path> plugins_of(const PipelineLayout& layout);

// The locus of each block's light sources as the pipeline file gives them.
LociByBlock loci_of(const PipelineLayout& layout);

// The frame's reconfigurations, each refusal an error of its block; a block's locus follows
// its accepted configuration, and `accepted` hears of each accepted one.
void reconfigure_blocks(const Frame& frame, Lumenta::Pipeline& pipeline, StageRecorder& recorder, LociByBlock& loci,
                        const std::function<void(const FrameReconfiguration&)>& accepted = {});

// Delivers the frame's in-port values and runs the blocks that have new input.
void deliver_and_run(const Frame& frame, Lumenta::Pipeline& pipeline, StageRecorder& recorder);

// The output line of cycle `cycle`; `frame` is null for a malformed frame line.
nlohmann::ordered_json cycle_line(std::size_t cycle, const Frame* frame, StageRecorder& recorder,
                                  const LociByBlock& loci);

}  // namespace host
