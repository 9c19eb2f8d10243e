// The "run" command: builds a pipeline from its JSON file and drives it cycle by cycle.
#include "run/run_command.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_kind.h"
#include "base/temporary_folder.h"
#include "base/thread_pool.h"
#include "lumenta/pipeline.h"
#include "lumenta/platform_context.h"
#include "lumenta/pstore.h"
#include "run/cycle_colour_temperatures.h"
#include "run/frame_decoder.h"
#include "run/frame_source.h"
#include "run/loaded_plugins.h"
#include "run/meta_inputs.h"
#include "run/output_writer.h"
#include "run/path_collisions.h"
#include "run/pipeline_cycle.h"
#include "run/pipeline_file.h"
#include "run/run_checks.h"
#include "run/run_messages.h"
#include "run/stage_recorder.h"
#include "run/stills/stills_run.h"
#include "run/stop_signals.h"
#include "run/unused_keys.h"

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

// Store writes the blocks' operations refused are errors of those blocks.
void record_refused_writes(Lumenta::Pipeline& pipeline, StageRecorder& recorder) {
    const auto refused = pipeline.take_refused_writes();
    for (const auto& write : refused) {
        recorder.add_error(write.block, write.operation, write.message);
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

// What a run works with besides the pipeline itself.
struct RunContext {
    const RunOptions& options;
    StageRecorder& recorder;
    RunMessages& messages;
    RunChecks& checks;
    LociByBlock& loci;  // the colour-temperature locus of each block's light sources
    MetaInputs meta_inputs{};  // the --input-from-meta options, once the pipeline is built
};

// Creates the blocks, then makes the connections; every failure is reported. False when the
// pipeline could not be built.
bool build_pipeline(const PipelineLayout& layout, Lumenta::Pipeline& pipeline, RunContext& run) {
    bool built = true;
    for (const auto& block : layout.blocks) {
        const std::string where = file_location(run.options.pipeline_file, block.line);
        const Lumenta::BlockConfiguration config(block.config);
        try {
            pipeline.add_block(block.name, block.type, config);
            for (const auto& error : run.checks.check_keys(block.name, config, where)) {
                run.recorder.add_error(block.name, "create", error);
                built = false;
            }
        } catch (...) {
            const std::string error = with_missing_key_hint(Lumenta::current_exception_text(), config);
            run.recorder.add_error(block.name, "create", error);
            run.messages.error(where + ": block \"" + block.name + "\" cannot be created: " + error);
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
            run.recorder.add_error(connection.to_block, "connect", error);
            run.messages.error(file_location(run.options.pipeline_file, connection.line) + ": " + error);
            built = false;
        }
    }
    return built;
}

// Resolves the --input-from-meta options against the built pipeline; a refused one is
// reported like a block that cannot be built. False when one was refused.
bool resolve_meta_inputs(const Lumenta::Pipeline& pipeline, RunContext& run) {
    try {
        run.meta_inputs = MetaInputs(run.options.inputs_from_meta, pipeline);
        return true;
    } catch (const std::invalid_argument& error) {
        run.recorder.add_error("", "create", error.what());
        run.messages.error(std::string("lumenta-host: ") + error.what());
        return false;
    }
}

// Waits `milliseconds`, or less when a stop signal arrives.
void sleep_unless_stopped(int milliseconds) {
    constexpr int slice_ms = 50;
    for (int left = milliseconds; left > 0 && StopSignals::received() == 0; left -= slice_ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, slice_ms)));
    }
}

// One cycle: wait, reconfigure, deliver the in-port values, run the blocks that have new input.
void run_cycle(const Frame& frame, const FrameSource& frames, Lumenta::Pipeline& pipeline, RunContext& run) {
    sleep_unless_stopped(frame.sleep_ms);
    reconfigure_blocks(frame, pipeline, run.recorder, run.loci, [&](const FrameReconfiguration& entry) {
        for (const auto& error : run.checks.check_keys(entry.block, entry.config, frames.location())) {
            run.recorder.add_error(entry.block, "reconfigure", error);
        }
    });
    for (const auto& error : run.checks.check_values(frame, frames)) {
        run.recorder.add_error("", "frame", error);
    }
    deliver_and_run(frame, pipeline, run.recorder);
}

// How the cycles of a run ended.
enum class CyclesEnd { all_read, unreadable, stopped, output_closed };

// Feeds every frame line as one cycle, until the frames end, a stop signal arrives or standard
// output is closed.
CyclesEnd run_cycles(FrameSource& frames, OutputWriter* record, Lumenta::Pipeline& pipeline, OutputWriter& output,
                     RunContext& run) {
    std::string text;
    for (std::size_t cycle = 0;; ++cycle) {
        if (StopSignals::received() != 0) {
            return CyclesEnd::stopped;
        }
        try {
            if (!frames.next(text)) {
                return StopSignals::received() != 0 ? CyclesEnd::stopped : CyclesEnd::all_read;
            }
        } catch (const std::exception& error) {
            if (StopSignals::received() != 0) {
                return CyclesEnd::stopped;
            }
            run.messages.error(std::string("lumenta-host: ") + error.what());
            return CyclesEnd::unreadable;
        }
        if (record != nullptr) {
            record->write_text(text);
        }
        std::optional<Frame> frame;
        try {
            frame = decode_frame(text, pipeline, run.meta_inputs);
        } catch (const std::exception& error) {
            const std::string message = frames.location() + ": " + error.what();
            run.recorder.add_error("", "frame", message);
            run.messages.error(message);
        }
        if (frame) {
            run_cycle(*frame, frames, pipeline, run);
        }
        record_refused_writes(pipeline, run.recorder);
        output.write(cycle_line(cycle, frame ? &*frame : nullptr, run.recorder, run.loci));
        run.messages.cycle_done();
        if (output.closed()) {
            return CyclesEnd::output_closed;
        }
    }
}

// The exit status of a run that was built (or not) and whose cycles ended as `end`.
int exit_status(bool built, CyclesEnd end, const ErrorSummary& summary) {
    if (StopSignals::received() != 0) {
        return StopSignals::exit_status(StopSignals::received());
    }
    if (end == CyclesEnd::output_closed) {
        return exit_output_closed;
    }
    return built && end == CyclesEnd::all_read && summary.empty() ? exit_success : exit_failure;
}

// The store folder of the run: the one of the options, or a fresh temporary one.
struct RunStore {
    explicit RunStore(const RunOptions& options) {
        if (options.temporary_pstore) {
            temporary.emplace("lumenta-pstore-");
        }
        folder = temporary ? temporary->path() : options.pstore;
    }
    std::optional<TemporaryFolder> temporary;
    std::filesystem::path folder;
};

}  // namespace

int run_pipeline(const RunOptions& given_options, std::ostream& diagnostics) {
    RunMessages messages(diagnostics);
    base::refuse_wrong_kind(given_options.pipeline_file.string(), base::FileKind::pipeline, "the pipeline file");
    base::refuse_wrong_kind(given_options.frames, base::FileKind::frames, "--frames");
    const PipelineLayout layout = read_pipeline_file(given_options.pipeline_file);
    const std::vector<std::filesystem::path> plugin_files = plugins_of(layout);
    const RunStore store(given_options);
    RunOptions options = given_options;
    options.pstore = store.folder;
    base::refuse_colliding_paths(run_paths(options, layout, plugin_files, store.folder.string()));
    const std::unique_ptr<FrameSource> frames = open_frames(options, layout);
    OutputWriter output(options.out);
    std::optional<OutputWriter> record;
    if (!options.record.empty()) {
        record.emplace(options.record);
    }
    // A stills run reads the store as it is at the start and never writes it.
    const Lumenta::PStore run_store = options.stills ? Lumenta::PStore::snapshot_of(options.pstore.string())
                                                     : Lumenta::PStore(options.pstore.string());
    Lumenta::PlatformContext platform(run_store);
    configure_run_context(platform, options);
    const Lumenta::ContextScope scope(platform);
    const LoadedPlugins plugins(plugin_files);
    Lumenta::Pipeline pipeline(plugins.registry, platform);
    StageRecorder recorder;
    pipeline.set_write_observer(
        [&recorder](const std::string& block, const Lumenta::OutPortInternal& port) { recorder.record_write(block, port); });
    RunChecks checks(layout, options.strict, messages);
    LociByBlock loci = loci_of(layout);
    RunContext context{options, recorder, messages, checks, loci};
    const StopSignals signals;

    const bool built = build_pipeline(layout, pipeline, context) && resolve_meta_inputs(pipeline, context);
    record_refused_writes(pipeline, recorder);
    output.write(recorder.take_line({{"stage", "create"}}));
    OutputWriter* const recording = record ? &*record : nullptr;
    const PipelineRecipe recipe = recipe_of(layout);
    const StillsRun stills{plugins.registry,   recipe,   run_store, context.meta_inputs, options.debug_data,
                           options.log_level, hardware_jobs(), &checks};
    CyclesEnd end = CyclesEnd::all_read;
    if (built && !output.closed()) {
        end = options.stills ? (run_stills(stills, *frames, recording, pipeline, recorder, loci, output, diagnostics)
                                    ? CyclesEnd::all_read
                                    : CyclesEnd::unreadable)
                             : run_cycles(*frames, recording, pipeline, output, context);
    }
    pipeline.destroy_blocks();
    record_refused_writes(pipeline, recorder);
    output.write(recorder.take_line({{"stage", "destroy"}}));
    if (built) {
        output.finish();
        if (record) {
            record->finish();
        }
    }
    if (!recorder.summary().empty()) {
        messages.error(recorder.summary().text());
    }
    return exit_status(built, end, recorder.summary());
}

}  // namespace host
