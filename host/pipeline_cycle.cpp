// What every way of running a pipeline shares: the loaded plug-ins, building the pipeline of a
// file, one cycle of a frame line and its output line.
#include "pipeline_cycle.h"

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "angular_error.h"
#include "plugin_path.h"

namespace host {

using nlohmann::ordered_json;

namespace {

// The angle of each awb_gains out-port written in the cycle against the true illuminant.
ordered_json angular_errors(const StageRecorder& recorder, const std::array<double, 3>& truth_rgb) {
    const Lumenta::Datatype gains_type(Lumenta::DatatypeOf<awb_gains>::value);
    ordered_json errors = ordered_json::object();
    for (const auto& written : recorder.written()) {
        if (written.type == gains_type) {
            // The cast relies on the type check just above. When no angle can be computed the port
            // is still listed, with null; a port that occurs more than once keeps its last angle.
            const auto angle = angular_error_deg(*static_cast<const awb_gains*>(written.value.get()), truth_rgb);
            errors[written.port] = angle ? ordered_json(*angle) : ordered_json();
        }
    }
    return errors;
}

}  // namespace

LoadedPlugins::LoadedPlugins(const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        // The registry is already constructed when this body runs, although it is declared after
        // the libraries. That declaration order matters: members are destroyed in reverse, so the
        // registry goes before the libraries even when a later plug-in throws here and the
        // destructor body never runs.
        libraries.push_back(std::make_unique<Lumenta::PluginLibrary>(path.string(), registry));
    }
}

std::vector<std::filesystem::path> plugins_of(const PipelineLayout& layout) {
    // A list in the pipeline file replaces the default plug-in; it does not add to it.
    return layout.plugins.empty() ? std::vector<std::filesystem::path>{default_plugin_path()} : layout.plugins;
}

bool build_pipeline(const PipelineLayout& layout, const std::filesystem::path& pipeline_file,
                    Lumenta::Pipeline& pipeline, StageRecorder& recorder, std::ostream& diagnostics) {
    bool built = true;
    for (const auto& block : layout.blocks) {
        try {
            // The configuration is constructed inside the try, so its failure is reported against
            // the block like a failed creation. The loop then goes on, so one attempt reports
            // every block that fails.
            pipeline.add_block(block.name, block.type, Lumenta::BlockConfiguration(block.config));
        } catch (...) {
            const std::string error = Lumenta::current_exception_text();
            recorder.add_error(block.name, "create", error);
            diagnostics << file_location(pipeline_file, block.line) << ": block \"" << block.name
                        << "\" cannot be created: " << error << '\n';
            built = false;
        }
    }
    // Connections are not tried once a block is missing, as they could fail merely for lack of
    // that block and hide the real cause.
    if (!built) {
        return false;
    }
    for (const auto& connection : layout.connections) {
        try {
            pipeline.connect(connection.from_block, connection.out_port, connection.to_block, connection.in_port);
        } catch (...) {
            const std::string error = connection.where + ": " + Lumenta::current_exception_text();
            // A failed connection is recorded against the receiving block; the text of
            // connection.where tells which connection it was.
            recorder.add_error(connection.to_block, "connect", error);
            diagnostics << file_location(pipeline_file, connection.line) << ": " << error << '\n';
            built = false;
        }
    }
    return built;
}

LociByBlock loci_of(const PipelineLayout& layout) {
    LociByBlock loci;
    for (const auto& block : layout.blocks) {
        loci[block.name] = block.locus;
    }
    return loci;
}

void run_cycle(const Frame& frame, Lumenta::Pipeline& pipeline, StageRecorder& recorder, LociByBlock& loci) {
    if (frame.sleep_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(frame.sleep_ms));
    }
    for (const auto& entry : frame.reconfigure) {
        try {
            // The locus changes only after reconfigure has returned, so a block that rejects its
            // new configuration keeps the locus it had. The failure is recorded and the cycle
            // continues with the remaining entries.
            pipeline.reconfigure(entry.block, entry.config);
            loci[entry.block] = entry.locus;
        } catch (...) {
            recorder.add_error(entry.block, "reconfigure", Lumenta::current_exception_text());
        }
    }
    for (const auto& delivery : frame.in) {
        // Delivery follows reconfiguration and precedes run_pending, so the blocks meet this
        // cycle's input with this cycle's settings.
        pipeline.deliver(delivery.block, delivery.port, delivery.type, delivery.value);
    }
    // Failed blocks come back as a list and are recorded, so the cycle can still produce its
    // output line.
    for (const auto& error : pipeline.run_pending()) {
        recorder.add_error(error.block, "run", error.error);
    }
}

ordered_json cycle_line(std::size_t cycle, const Frame* frame, StageRecorder& recorder, const LociByBlock& loci) {
    // Stays null unless the frame has a true illuminant, which is how the test further down tells
    // "no truth" from "truth, but no gains written".
    ordered_json angles;
    if (frame != nullptr && frame->truth_rgb) {
        angles = angular_errors(recorder, *frame->truth_rgb);
    }
    // Angles and temperatures are both computed before take_line, which is free to change the
    // recorder whose written values they need.
    ordered_json temperatures = cycle_colour_temperatures(recorder.written(), loci);
    ordered_json line = recorder.take_line({{"cycle", cycle}});
    if (frame != nullptr && frame->truth) {
        line["truth"] = ordered_json(*frame->truth);
    }
    if (frame != nullptr && frame->meta) {
        line["meta"] = ordered_json(*frame->meta);
    }
    // With a true illuminant but no awb_gains port written, the line carries an empty object here.
    // The temperatures below differ: when empty, their key is left out.
    if (!angles.is_null()) {
        line["angular_error_deg"] = std::move(angles);
    }
    if (!temperatures.empty()) {
        line["ct"] = std::move(temperatures);
    }
    return line;
}

}  // namespace host
