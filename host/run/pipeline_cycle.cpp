// What every way of running a pipeline shares: the plug-ins of a pipeline file, the parts of
// a cycle of a frame line, and its output line.
#include "run/pipeline_cycle.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "run/angular_error.h"
#include "run/plugin_path.h"
#include "run/unused_keys.h"

namespace host {

using nlohmann::ordered_json;

namespace {

// The angle of each awb_gains out-port written in the cycle against the true illuminant.
ordered_json angular_errors(const StageRecorder& recorder, const std::array<double, 3>& truth_rgb) {
    const Lumenta::Datatype gains_type(Lumenta::DatatypeOf<awb_gains>::value);
    ordered_json errors = ordered_json::object();
    for (const auto& written : recorder.written()) {
        if (written.type == gains_type) {
            // The cast from the untyped pointer is valid only because the data type was compared
            // just before.
            const auto angle = angular_error_deg(*static_cast<const awb_gains*>(written.value.get()), truth_rgb);
            // When no angle can be given the port is still listed, with null. Should a port appear
            // twice among the written values, the later one replaces the earlier.
            errors[written.port] = angle ? ordered_json(*angle) : ordered_json();
        }
    }
    return errors;
}

}  // namespace

std::vector<std::filesystem::path> plugins_of(const PipelineLayout& layout) {
    // The default plug-in is a fallback, not an addition: as soon as the layout names one plug-in,
    // only the named ones are used.
    return layout.plugins.empty() ? std::vector<std::filesystem::path>{default_plugin_path()} : layout.plugins;
}

LociByBlock loci_of(const PipelineLayout& layout) {
    LociByBlock loci;
    for (const auto& block : layout.blocks) {
        loci[block.name] = block.locus;
    }
    return loci;
}

void reconfigure_blocks(const Frame& frame, Lumenta::Pipeline& pipeline, StageRecorder& recorder, LociByBlock& loci,
                        const std::function<void(const FrameReconfiguration&)>& accepted) {
    for (const auto& entry : frame.reconfigure) {
        try {
            // The locus changes only after the pipeline has accepted the configuration. If
            // reconfigure() throws, the block's former locus stays in use.
            pipeline.reconfigure(entry.block, entry.config);
            loci[entry.block] = entry.locus;
        } catch (...) {
            // A refusal becomes an error of that block in the output line, and the remaining
            // entries are still tried. `accepted` is not called for it.
            recorder.add_error(entry.block, "reconfigure",
                               with_missing_key_hint(Lumenta::current_exception_text(), entry.config));
            continue;
        }
        // This stands outside the try block, so an exception from the callback reaches the caller
        // and is not recorded as an error of the block.
        if (accepted) {
            accepted(entry);
        }
    }
}

void deliver_and_run(const Frame& frame, Lumenta::Pipeline& pipeline, StageRecorder& recorder) {
    for (const auto& delivery : frame.in) {
        pipeline.deliver(delivery.block, delivery.port, delivery.type, delivery.value);
    }
    // Runs after all deliveries of the line, so that blocks with several in-ports find the values
    // of the same cycle. Errors of blocks come back as a list and are recorded, whereas an
    // exception from deliver() leaves this function.
    for (const auto& error : pipeline.run_pending()) {
        recorder.add_error(error.block, "run", error.error);
    }
}

// `frame` may be null, and the line then has no truth, meta or angles.
ordered_json cycle_line(std::size_t cycle, const Frame* frame, StageRecorder& recorder, const LociByBlock& loci) {
    // Stays null unless the frame has a true illuminant. With one but no awb_gains written, it
    // becomes an empty object, which is still put in the line.
    ordered_json angles;
    if (frame != nullptr && frame->truth_rgb) {
        angles = angular_errors(recorder, *frame->truth_rgb);
    }
    // Like the angles, this reads the recorder's written values and so stays ahead of take_line(),
    // which may change the recorder. Members are added in the order in which they appear in the
    // output.
    ordered_json temperatures = cycle_colour_temperatures(recorder.written(), loci);
    ordered_json line = recorder.take_line({{"cycle", cycle}});
    if (frame != nullptr && frame->truth) {
        line["truth"] = ordered_json(*frame->truth);
    }
    if (frame != nullptr && frame->meta) {
        line["meta"] = ordered_json(*frame->meta);
    }
    if (!angles.is_null()) {
        line["angular_error_deg"] = std::move(angles);
    }
    if (!temperatures.empty()) {
        line["ct"] = std::move(temperatures);
    }
    return line;
}

}  // namespace host
