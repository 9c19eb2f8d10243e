// What every way of running a pipeline shares: the loaded plug-ins, building the pipeline of a
// file, one cycle of a frame line and its output line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_decoder.h"
#include "lumenta/pipeline.h"
#include "lumenta/plugin_library.h"
#include "lumenta/registry.h"
#include "pipeline_file.h"
#include "score/cycle_colour_temperatures.h"
#include "stage_recorder.h"

namespace host {

// The loaded plug-ins and the registry they filled; the factories go before the libraries.
struct LoadedPlugins {
    explicit LoadedPlugins(const std::vector<std::filesystem::path>& paths);
    ~LoadedPlugins() { registry.clear(); }
    LoadedPlugins(const LoadedPlugins&) = delete;
    LoadedPlugins& operator=(const LoadedPlugins&) = delete;

    std::vector<std::unique_ptr<Lumenta::PluginLibrary>> libraries;
    Lumenta::Registry registry;
};

// The plug-ins a pipeline file names, or the one built beside the host when it names none.
std::vector<std::filesystem::path> plugins_of(const PipelineLayout& layout);

// Creates the blocks, then makes the connections; every failure is reported to `recorder`
// and, located in `pipeline_file`, to `diagnostics`. False when the pipeline could not be
// built.
bool build_pipeline(const PipelineLayout& layout, const std::filesystem::path& pipeline_file,
                    Lumenta::Pipeline& pipeline, StageRecorder& recorder, std::ostream& diagnostics);

// The locus of each block's light sources as the pipeline file gives them.
LociByBlock loci_of(const PipelineLayout& layout);

// One cycle: wait, reconfigure (a block's locus follows its configuration), deliver the
// in-port values, run the blocks that have new input.
void run_cycle(const Frame& frame, Lumenta::Pipeline& pipeline, StageRecorder& recorder, LociByBlock& loci);

// The output line of cycle `cycle`; `frame` is null for a malformed frame line.
nlohmann::ordered_json cycle_line(std::size_t cycle, const Frame* frame, StageRecorder& recorder,
                                  const LociByBlock& loci);

}  // namespace host
