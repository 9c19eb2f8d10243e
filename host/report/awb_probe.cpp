// Asking the real AWB block, built through the plug-in, for its likelihood maps and for its
// view of chosen frames, so that nothing of its arithmetic is repeated here.
#include "awb_probe.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "output_reader.h"
#include "run/frame_decoder.h"
#include "run/loaded_plugins.h"
#include "run/pipeline_cycle.h"
#include "run/stills/fresh_pipeline.h"

namespace host::report {

namespace {

using nlohmann::json;

// The index ties everything together: the block, its keys in the frame and its published values
// all use this name, so request 0 is found again under "probe0".
std::string probe_name(std::size_t index) { return "probe" + std::to_string(index); }

PipelineRecipe probe_recipe(const BlockEntry& awb, std::size_t count) {
    // Works on a copy, so the caller's entry stays as it is. The two settings below override
    // whatever the pipeline file gives for them.
    json config = awb.config;
    config["imagetool_debug"] = true;
    config["wb_stat_to_file"] = 0;
    PipelineRecipe recipe;
    for (std::size_t i = 0; i < count; ++i) {
        recipe.blocks.push_back({probe_name(i), "AWB", Lumenta::BlockConfiguration(config), awb.locus});
    }
    return recipe;
}

json probe_frame(const std::vector<ProbeRequest>& requests) {
    static const json neutral_block = {{"blocks", {100, 171, 171, 1}}, {"width", 1}, {"height", 1}};
    json in = json::object();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // All requests share one frame, kept apart by the key prefix: two requests give
        // "probe0.stat_in" and "probe1.stat_in".
        in[probe_name(i) + ".stat_in"] = requests[i].statistics.value_or(neutral_block);
        in[probe_name(i) + ".frame_time_in"] = {{"field1", 0}, {"field2", 0}};
        // An empty mode leaves the key out altogether, so nothing is delivered to that in-port.
        if (!requests[i].mode.empty()) {
            in[probe_name(i) + ".ZENTA_WhiteBalance"] = requests[i].mode;
        }
    }
    return {{"in", in}};
}

ProbeAnswer read_answer(const std::vector<json>& lines, std::size_t index) {
    OutputRead read = read_output_values(lines, probe_name(index));
    // The map is required, while the debug blocks are optional: without them the answer has an
    // empty block list. When several were published, the first of each is taken.
    if (read.maps.empty()) {
        throw std::runtime_error("the AWB block published no likelihood map");
    }
    ProbeAnswer answer{std::move(read.maps.front()), {}};
    if (!read.debug_blocks.empty()) {
        answer.blocks = std::move(read.debug_blocks.begin()->second);
    }
    return answer;
}

// The failures the cycle's line lists, one text; empty when there are none.
std::string line_errors(const json& line) {
    // Joins the entries as "operation: error", separated by "; ", for example "create: a; run: b".
    // A missing key contributes empty text instead of throwing.
    std::string text;
    for (const json& error : line.value("errors", json::array())) {
        text += (text.empty() ? "" : "; ") + error.value("operation", std::string()) + ": " +
                error.value("error", std::string());
    }
    return text;
}

}  // namespace

std::vector<ProbeAnswer> probe_awb(const PipelineLayout& pipeline, const BlockEntry& awb,
                                   const std::vector<ProbeRequest>& requests) {
    // Returns before any plug-in is loaded.
    if (requests.empty()) {
        return {};
    }
    // Declared outside the try because the answers are read from it after the pipeline and the
    // plug-ins are gone.
    std::vector<json> lines;
    try {
        // The order of these locals matters: they are destroyed in reverse, so the pipeline, whose
        // blocks run code from the plug-ins, goes before the store and the libraries.
        const LoadedPlugins plugins(plugins_of(pipeline));
        const Lumenta::PStore store = empty_store();
        const std::vector<Frame> no_prefix;
        FreshPipeline fresh(FreshStart{plugins.registry, no_prefix, store, true, 1, true},
                            probe_recipe(awb, requests.size()));
        // The frame is turned into text and decoded again, so the probe's input takes the path of
        // an ordinary frame line.
        lines.emplace_back(fresh.run_line(decode_frame(probe_frame(requests).dump(), fresh.pipeline()), 1));
    } catch (const std::exception& error) {
        throw std::runtime_error("the AWB block \"" + awb.name + "\" could not be probed: " + error.what());
    }
    // Block failures recorded during the cycle do not arrive as exceptions but in the line's
    // errors, so they are turned into one here.
    if (const std::string errors = line_errors(lines.front()); !errors.empty()) {
        throw std::runtime_error("the AWB block \"" + awb.name + "\" could not be probed: " + errors);
    }
    std::vector<ProbeAnswer> answers;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Answers keep the order of the requests. One block without a map makes the whole call
        // throw.
        answers.push_back(read_answer(lines, i));
    }
    return answers;
}

}  // namespace host::report
