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
#include "lumenta/plugin_library.h"
#include "lumenta/pstore.h"
#include "lumenta/registry.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/log.h"
#include "lumenta_algo_tools/status_cache.h"
#include "output_writer.h"
#include "pipeline_file.h"
#include "plugin_path.h"
#include "progress.h"
#include "stage_recorder.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// The process-wide state of the platform for one run: a clean debug-data store and status
// entries, the chosen persistent store, debug switch and log threshold, and captured log
// lines. The previous store directory and debug switch come back afterwards.
class RunEnvironment {
public:
    explicit RunEnvironment(const RunOptions& options)
        : previous_pstore_(Lumenta::PStore::process_store().get_path()), previous_debug_data_(DebugData::enabled) {
        debug_data();
        DebugDataInternal::get_instance().clear();
        StatusCache::clear_all();
        DebugData::enabled = options.debug_data;
        Lumenta::PStore::set_process_store_directory(options.pstore.string());
        Lumenta::set_log_threshold(options.log_level);
        Lumenta::set_log_capture(true);
        Lumenta::take_captured_lines();
    }

    ~RunEnvironment() {
        Lumenta::set_log_capture(false);
        Lumenta::take_captured_lines();
        Lumenta::set_log_threshold(default_log_threshold);
        DebugData::enabled = previous_debug_data_;
        Lumenta::PStore::set_process_store_directory(previous_pstore_);
    }

    RunEnvironment(const RunEnvironment&) = delete;
    RunEnvironment& operator=(const RunEnvironment&) = delete;

private:
    static constexpr int default_log_threshold = 4;

    std::string previous_pstore_;
    bool previous_debug_data_;
};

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
                OutputWriter& output, std::ostream& diagnostics) {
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
    const RunEnvironment environment(options);
    const LoadedPlugins plugins(layout.plugins.empty() ? std::vector<std::filesystem::path>{default_plugin_path()}
                                                     : layout.plugins);
    Lumenta::Pipeline pipeline(plugins.registry);
    StageRecorder recorder;
    pipeline.set_write_observer(
        [&recorder](const std::string& block, const Lumenta::OutPortInternal& port) { recorder.record_write(block, port); });

    const bool built = build_pipeline(layout, options, pipeline, recorder, diagnostics);
    output.write(recorder.take_line({{"stage", "create"}}));
    const bool all_well =
        built && run_cycles(*frames, record ? &*record : nullptr, pipeline, recorder, output, diagnostics);
    pipeline.destroy_blocks();
    output.write(recorder.take_line({{"stage", "destroy"}}));
    return all_well ? 0 : 1;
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
