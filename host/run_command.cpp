// The "run" command: builds a pipeline from its JSON file and drives it cycle by cycle.
#include "run_command.h"

#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "angular_error.h"
#include "frame_decoder.h"
#include "frame_source.h"
#include "lumenta/pipeline.h"
#include "lumenta/platform_context.h"
#include "lumenta/plugin_library.h"
#include "lumenta/pstore.h"
#include "lumenta/registry.h"
#include "output_writer.h"
#include "pipeline_file.h"
#include "plugin_path.h"
#include "progress.h"
#include "stage_recorder.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// The platform state of one run is a fresh context (empty debug data and status entries) with
// the chosen persistent store; this sets its debug switch and log threshold and captures the log.
void configure_run_context(Lumenta::PlatformContext& context, const RunOptions& options) {
    context.debug_store().set_enabled(options.debug_data);
    context.log_sink().set_threshold(options.log_level);
    context.log_sink().set_capture(true);
}

// Store writes the blocks' operations refused are errors of those blocks; true when there were any.
bool record_refused_writes(Lumenta::Pipeline& pipeline, StageRecorder& recorder) {
    const auto refused = pipeline.take_refused_writes();
    for (const auto& write : refused) {
        recorder.add_error(write.block, write.operation, write.message);
    }
    return !refused.empty();
}

// The loaded plug-ins and the registry they filled; the factories go before the libraries.
struct LoadedPlugins {
    explicit LoadedPlugins(const std::vector<std::filesystem::path>& paths) {
        for (const auto& path : paths) {
            libraries.push_back(std::make_unique<Lumenta::PluginLibrary>(path.string(), registry));
        }
    }
    ~LoadedPlugins() { registry.clear(); }
    LoadedPlugins(const LoadedPlugins&) = delete;
    LoadedPlugins& operator=(const LoadedPlugins&) = delete;

    std::vector<std::unique_ptr<Lumenta::PluginLibrary>> libraries;
    Lumenta::Registry registry;
};

bool same_file(const std::string& first, const std::filesystem::path& second) {
    std::error_code ignored;
    return std::filesystem::equivalent(first, second, ignored);
}

// The output files are truncated when they are opened, so none may be one of the inputs or
// the other output.
void refuse_overwriting_inputs(const RunOptions& options) {
    const struct {
        const char* option;
        const std::string& path;
    } outputs[] = {{"--out", options.out}, {"--record", options.record}};
    for (const auto& output : outputs) {
        if (output.path.empty() || output.path == "-") {
            continue;
        }
        if (same_file(output.path, options.pipeline_file)) {
            throw std::runtime_error(std::string(output.option) + " " + output.path + " is the pipeline file");
        }
        if (options.frames != "-" && !options.frames.empty() && same_file(output.path, options.frames)) {
            throw std::runtime_error(std::string(output.option) + " " + output.path + " is the frames file");
        }
    }
    if (!options.record.empty() && (options.record == options.out || same_file(options.record, options.out))) {
        throw std::runtime_error("--record " + options.record + " is also the --out file");
    }
}

std::unique_ptr<FrameSource> open_frames(const RunOptions& options, const PipelineLayout& layout) {
    if (!options.frames.empty()) {
        return open_frames_file(options.frames);
    }
    if (layout.source) {
        try {
            return open_synthetic_source(*layout.source);
        } catch (const std::invalid_argument& error) {
            throw std::runtime_error(file_location(options.pipeline_file, layout.source_line) + ": \"source\": " +
                                     error.what());
        }
    }
    throw std::runtime_error(options.pipeline_file.string() +
                             ": no frames to run: give --frames FILE or a \"source\" in the pipeline");
}

// Creates the blocks, then makes the connections; every failure is reported. False when the
// pipeline could not be built.
bool build_pipeline(const PipelineLayout& layout, const RunOptions& options, Lumenta::Pipeline& pipeline,
                    StageRecorder& recorder, std::ostream& diagnostics) {
    bool built = true;
    for (const auto& block : layout.blocks) {
        try {
            pipeline.add_block(block.name, block.type, Lumenta::BlockConfiguration(block.config));
        } catch (...) {
            const std::string error = Lumenta::current_exception_text();
            recorder.add_error(block.name, "create", error);
            diagnostics << file_location(options.pipeline_file, block.line) << ": block \"" << block.name
                        << "\" cannot be created: " << error << '\n';
            built = false;
        }
    }
    if (!built) {
        return false;
    }
    for (const auto& connection : layout.connections) {
        try {
            pipeline.connect(connection.from_block, connection.out_port, connection.to_block, connection.in_port);
        } catch (...) {
            const std::string error = connection.where + ": " + Lumenta::current_exception_text();
            recorder.add_error(connection.to_block, "connect", error);
            diagnostics << file_location(options.pipeline_file, connection.line) << ": " << error << '\n';
            built = false;
        }
    }
    return built;
}

// One cycle: wait, reconfigure, deliver the in-port values, run the blocks that have new input.
void run_cycle(const Frame& frame, Lumenta::Pipeline& pipeline, StageRecorder& recorder) {
    if (frame.sleep_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(frame.sleep_ms));
    }
    for (const auto& entry : frame.reconfigure) {
        try {
            pipeline.reconfigure(entry.block, entry.config);
        } catch (...) {
            recorder.add_error(entry.block, "reconfigure", Lumenta::current_exception_text());
        }
    }
    for (const auto& delivery : frame.in) {
        pipeline.deliver(delivery.block, delivery.port, delivery.type, delivery.value);
    }
    for (const auto& error : pipeline.run_pending()) {
        recorder.add_error(error.block, "run", error.error);
    }
}

// The angle of each awb_gains out-port written in the cycle against the true illuminant.
ordered_json angular_errors(const StageRecorder& recorder, const std::array<double, 3>& truth_rgb) {
    const Lumenta::Datatype gains_type(Lumenta::DatatypeOf<awb_gains>::value);
    ordered_json errors = ordered_json::object();
    for (const auto& written : recorder.written()) {
        if (written.type == gains_type) {
            const auto angle = angular_error_deg(*static_cast<const awb_gains*>(written.value.get()), truth_rgb);
            errors[written.port] = angle ? ordered_json(*angle) : ordered_json();
        }
    }
    return errors;
}

// The output line of cycle `cycle`; `frame` is null for a malformed frame line.
ordered_json cycle_line(std::size_t cycle, const Frame* frame, StageRecorder& recorder) {
    ordered_json angles;
    if (frame != nullptr && frame->truth_rgb) {
        angles = angular_errors(recorder, *frame->truth_rgb);
    }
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
    return line;
}

// Feeds every frame line as one cycle. False when a frame line was malformed or the frames
// could not be read to their end.
bool run_cycles(FrameSource& frames, OutputWriter* record, Lumenta::Pipeline& pipeline, StageRecorder& recorder,
                OutputWriter& output, std::ostream& diagnostics, bool& refused_writes) {
    bool all_well = true;
    Progress progress;
    std::string text;
    for (std::size_t cycle = 0;; ++cycle) {
        try {
            if (!frames.next(text)) {
                return all_well;
            }
        } catch (const std::exception& error) {
            progress.clear();
            diagnostics << "lumenta-host: " << error.what() << '\n';
            return false;
        }
        if (record != nullptr) {
            record->write_text(text);
        }
        std::optional<Frame> frame;
        try {
            frame = decode_frame(text, pipeline);
        } catch (const std::exception& error) {
            const std::string message = frames.location() + ": " + error.what();
            recorder.add_error("", "frame", message);
            progress.clear();
            diagnostics << message << '\n';
            all_well = false;
        }
        if (frame) {
            run_cycle(*frame, pipeline, recorder);
        }
        refused_writes = record_refused_writes(pipeline, recorder) || refused_writes;
        output.write(cycle_line(cycle, frame ? &*frame : nullptr, recorder));
        progress.cycle_done();
    }
}

int run(const RunOptions& options, std::ostream& diagnostics) {
    const PipelineLayout layout = read_pipeline_file(options.pipeline_file);
    refuse_overwriting_inputs(options);
    const std::unique_ptr<FrameSource> frames = open_frames(options, layout);
    OutputWriter output(options.out);
    std::optional<OutputWriter> record;
    if (!options.record.empty()) {
        record.emplace(options.record);
    }
    Lumenta::PlatformContext context(Lumenta::PStore(options.pstore.string()));
    configure_run_context(context, options);
    const Lumenta::ContextScope scope(context);
    const LoadedPlugins plugins(layout.plugins.empty() ? std::vector<std::filesystem::path>{default_plugin_path()}
                                                     : layout.plugins);
    Lumenta::Pipeline pipeline(plugins.registry, context);
    StageRecorder recorder;
    pipeline.set_write_observer(
        [&recorder](const std::string& block, const Lumenta::OutPortInternal& port) { recorder.record_write(block, port); });

    const bool built = build_pipeline(layout, options, pipeline, recorder, diagnostics);
    bool refused_writes = record_refused_writes(pipeline, recorder);
    output.write(recorder.take_line({{"stage", "create"}}));
    const bool all_well = built && run_cycles(*frames, record ? &*record : nullptr, pipeline, recorder, output,
                                              diagnostics, refused_writes);
    pipeline.destroy_blocks();
    refused_writes = record_refused_writes(pipeline, recorder) || refused_writes;
    output.write(recorder.take_line({{"stage", "destroy"}}));
    return all_well && !refused_writes ? 0 : 1;
}

}  // namespace

int run_pipeline(const RunOptions& options, std::ostream& diagnostics) {
    try {
        return run(options, diagnostics);
    } catch (const std::exception& error) {
        diagnostics << "lumenta-host: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace host
