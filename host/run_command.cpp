// The "run" command: builds a pipeline from its JSON file and drives it cycle by cycle.
#include "run_command.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "frame_decoder.h"
#include "frame_source.h"
#include "lumenta/pipeline.h"
#include "lumenta/pstore.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/log.h"
#include "lumenta_algo_tools/status_cache.h"
#include "output_writer.h"
#include "pipeline_cycle.h"
#include "pipeline_file.h"
#include "progress.h"
#include "score/cycle_colour_temperatures.h"
#include "stage_recorder.h"
#include "stills/stills_run.h"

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

// Feeds every frame line as one cycle. False when a frame line was malformed or the frames
// could not be read to their end.
bool run_cycles(FrameSource& frames, OutputWriter* record, Lumenta::Pipeline& pipeline, StageRecorder& recorder,
                LociByBlock& loci, OutputWriter& output, std::ostream& diagnostics) {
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
            run_cycle(*frame, pipeline, recorder, loci);
        }
        output.write(cycle_line(cycle, frame ? &*frame : nullptr, recorder, loci));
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
    const LoadedPlugins plugins(plugins_of(layout));
    Lumenta::Pipeline pipeline(plugins.registry);
    StageRecorder recorder;
    pipeline.set_write_observer(
        [&recorder](const std::string& block, const Lumenta::OutPortInternal& port) { recorder.record_write(block, port); });

    const bool built = build_pipeline(layout, options.pipeline_file, pipeline, recorder, diagnostics);
    output.write(recorder.take_line({{"stage", "create"}}));
    OutputWriter* const recording = record ? &*record : nullptr;
    LociByBlock loci = loci_of(layout);
    const PipelineRecipe recipe = recipe_of(layout);
    const StillsRun stills{plugins.registry, recipe, options.debug_data, options.log_level};
    const bool all_well =
        built && (options.stills ? run_stills(stills, *frames, recording, pipeline, recorder, loci, output, diagnostics)
                                 : run_cycles(*frames, recording, pipeline, recorder, loci, output, diagnostics));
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
