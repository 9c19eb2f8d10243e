// The "run" command: builds a pipeline from its JSON file and drives it cycle by cycle.
#include "run_command.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "frame_decoder.h"
#include "frame_source.h"
#include "lumenta/pipeline.h"
#include "lumenta/platform_context.h"
#include "lumenta/pstore.h"
#include "output_writer.h"
#include "parallel_tasks.h"
#include "pipeline_cycle.h"
#include "pipeline_file.h"
#include "progress.h"
#include "score/cycle_colour_temperatures.h"
#include "stage_recorder.h"
#include "stills/stills_run.h"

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
    // Called before the output line of each stage or cycle is composed, so that a refusal appears
    // in the line of the stage or cycle that caused it.
    const auto refused = pipeline.take_refused_writes();
    for (const auto& write : refused) {
        recorder.add_error(write.block, write.operation, write.message);
    }
    return !refused.empty();
}

// Compares file identity, so links and different spellings of one path match. On an error, such as
// neither file existing yet, the answer is false.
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
        // Neither an option left out nor "-" names a file that could overwrite an input.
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
    // The plain string comparison is needed too: when neither output exists yet, same_file returns
    // false even for identical paths. It also refuses "-" for both.
    if (!options.record.empty() && (options.record == options.out || same_file(options.record, options.out))) {
        throw std::runtime_error("--record " + options.record + " is also the --out file");
    }
}

// Frames given on the command line take precedence over the pipeline's own "source" object, which
// is used only when that option is empty.
std::unique_ptr<FrameSource> open_frames(const RunOptions& options, const PipelineLayout& layout) {
    if (!options.frames.empty()) {
        return open_frames_file(options.frames);
    }
    if (layout.source) {
        try {
            return open_synthetic_source(*layout.source);
        } catch (const std::invalid_argument& error) {
            // Only invalid_argument, which the scene throws for a wrong member, gets the pipeline
            // file and the line of "source" as its prefix. Other exceptions pass through
            // unchanged.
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
                LociByBlock& loci, OutputWriter& output, std::ostream& diagnostics, bool& refused_writes) {
    bool all_well = true;
    Progress progress;
    std::string text;
    // The count advances for malformed lines too, so if the second of three frame lines is bad,
    // the output still has cycles 0, 1 and 2.
    for (std::size_t cycle = 0;; ++cycle) {
        try {
            if (!frames.next(text)) {
                return all_well;
            }
        } catch (const std::exception& error) {
            // A failure to read ends the run, since no further line can be expected, whereas a
            // line that fails to decode costs only its own cycle.
            progress.clear();
            diagnostics << "lumenta-host: " << error.what() << '\n';
            return false;
        }
        // Recorded before decoding, so the recording also holds the lines that turn out to be
        // malformed.
        if (record != nullptr) {
            record->write_text(text);
        }
        std::optional<Frame> frame;
        try {
            frame = decode_frame(text, pipeline);
        } catch (const std::exception& error) {
            const std::string message = frames.location() + ": " + error.what();
            // The error goes both into this cycle's output line and to the diagnostics. The loop
            // goes on, but the run can no longer succeed.
            recorder.add_error("", "frame", message);
            progress.clear();
            diagnostics << message << '\n';
            all_well = false;
        }
        if (frame) {
            run_cycle(*frame, pipeline, recorder, loci);
        }
        // The call stands left of || so that it runs in every cycle; the other way round, the
        // first refusal would short-circuit all later ones and their errors would be lost.
        refused_writes = record_refused_writes(pipeline, recorder) || refused_writes;
        // Without a decoded frame the line is written from a null pointer and carries the error
        // recorded above.
        output.write(cycle_line(cycle, frame ? &*frame : nullptr, recorder, loci));
        progress.cycle_done();
    }
}

// The order of the steps matters. The layout is read, the paths are checked and the frames are
// opened before any output file is, so a failure there leaves existing output files untouched. The
// locals are destroyed in reverse order, so the pipeline goes before the plug-ins, the context and
// the store it was built on.
int run(const RunOptions& options, std::ostream& diagnostics) {
    const PipelineLayout layout = read_pipeline_file(options.pipeline_file);
    refuse_overwriting_inputs(options);
    const std::unique_ptr<FrameSource> frames = open_frames(options, layout);
    OutputWriter output(options.out);
    std::optional<OutputWriter> record;
    if (!options.record.empty()) {
        record.emplace(options.record);
    }
    // A stills run reads the store as it is at the start and never writes it.
    const Lumenta::PStore store = options.stills ? Lumenta::PStore::snapshot_of(options.pstore.string())
                                                 : Lumenta::PStore(options.pstore.string());
    Lumenta::PlatformContext context(store);
    configure_run_context(context, options);
    const Lumenta::ContextScope scope(context);
    const LoadedPlugins plugins(plugins_of(layout));
    Lumenta::Pipeline pipeline(plugins.registry, context);
    StageRecorder recorder;
    pipeline.set_write_observer(
        [&recorder](const std::string& block, const Lumenta::OutPortInternal& port) { recorder.record_write(block, port); });

    // A failed build does not return early: the "create" line is still written with what was
    // recorded, the cycles are skipped, and the blocks are destroyed as usual before the run ends
    // with status 1.
    const bool built = build_pipeline(layout, options.pipeline_file, pipeline, recorder, diagnostics);
    bool refused_writes = record_refused_writes(pipeline, recorder);
    output.write(recorder.take_line({{"stage", "create"}}));
    OutputWriter* const recording = record ? &*record : nullptr;
    LociByBlock loci = loci_of(layout);
    const PipelineRecipe recipe = recipe_of(layout);
    const StillsRun stills{plugins.registry, recipe, store, options.debug_data, options.log_level, hardware_jobs()};
    const bool all_well =
        built && (options.stills
                      ? run_stills(stills, *frames, recording, pipeline, recorder, loci, output, diagnostics)
                      : run_cycles(*frames, recording, pipeline, recorder, loci, output, diagnostics, refused_writes));
    // Destroyed explicitly rather than by the pipeline's destructor, so that writes and refusals
    // during destruction still reach the "destroy" line. The recorder is declared after the
    // pipeline and would already be gone by then, while the write observer holds a reference to
    // it.
    pipeline.destroy_blocks();
    refused_writes = record_refused_writes(pipeline, recorder) || refused_writes;
    output.write(recorder.take_line({{"stage", "destroy"}}));
    // Refused store writes fail the run even when every frame was decoded and processed.
    return all_well && !refused_writes ? 0 : 1;
}

}  // namespace

int run_pipeline(const RunOptions& options, std::ostream& diagnostics) {
    try {
        return run(options, diagnostics);
    } catch (const std::exception& error) {
        // Errors thrown during setup or the run end here as one message and status 1, so callers
        // see no std::exception from them.
        diagnostics << "lumenta-host: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace host
