// The cycles of a stills run: the prefix as in any run, then every labelled line judged on its
// own by a fresh pipeline that has seen only the prefix.
#include "run/stills/stills_run.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/thread_pool.h"
#include "run/pipeline_cycle.h"
#include "run/progress.h"
#include "run/stills/still_frames.h"

namespace host {

namespace {

using nlohmann::ordered_json;

enum class LineKind { prefix, still, malformed };

struct LineRef {
    std::size_t cycle;
    LineKind kind;
    std::size_t index;  // into the list of its kind
};

// Merges the three lists back into input order. A line stands in at most one of them, so no two
// entries share a cycle and the unstable sort has just one possible result. Lines counted as
// unlabelled get no entry.
std::vector<LineRef> lines_in_order(const StillFrames& read) {
    std::vector<LineRef> lines;
    for (std::size_t i = 0; i < read.prefix_cycles.size(); ++i) {
        lines.push_back({read.prefix_cycles[i], LineKind::prefix, i});
    }
    for (std::size_t i = 0; i < read.stills.size(); ++i) {
        lines.push_back({read.stills[i].cycle, LineKind::still, i});
    }
    for (std::size_t i = 0; i < read.malformed.size(); ++i) {
        lines.push_back({read.malformed[i].cycle, LineKind::malformed, i});
    }
    std::sort(lines.begin(), lines.end(), [](const LineRef& a, const LineRef& b) { return a.cycle < b.cycle; });
    return lines;
}

// Stills judged at once, spread over the threads; their lines wait in memory until written.
constexpr std::size_t stills_per_batch_and_job = 16;

// The lines of stills first .. first + count - 1, judged in parallel.
std::vector<ordered_json> judge_stills(const StillsRun& run, const StillFrames& read, std::size_t first,
                                       std::size_t count) {
    // Shared by the pipelines of the batch, each of which replays the whole prefix, so a still
    // costs the prefix plus one cycle.
    const FreshStart start{run.registry, read.prefix, run.store, run.debug_data, run.log_level};
    std::vector<ordered_json> lines(count);
    run_in_parallel(count, run.jobs, [&](std::size_t i) {
        const Still& still = read.stills[first + i];
        FreshPipeline fresh(start, run.recipe);
        // The vector has its full size before the tasks start and each task writes just its own
        // element, so the lines need no lock and stand in still order whichever thread finishes
        // first.
        lines[i] = fresh.run_line(still.frame, still.cycle);
    });
    return lines;
}

}  // namespace

bool run_stills(const StillsRun& run, FrameSource& frames, OutputWriter* record, Lumenta::Pipeline& pipeline,
                StageRecorder& recorder, LociByBlock& loci, OutputWriter& output, std::ostream& diagnostics) {
    StillFrames read;
    std::size_t value_errors = 0;
    try {
        // All input is read and checked before the first cycle runs, so a failure here leaves the
        // output without any cycle's line.
        read = read_still_frames(
            frames, pipeline, run.meta_inputs,
            [record](const std::string& text) {
                if (record != nullptr) {
                    record->write_text(text);
                }
            },
            [&](const Frame& frame) {
                if (run.checks != nullptr) {
                    value_errors += run.checks->check_values(frame, frames).size();
                }
            });
    } catch (const std::exception& error) {
        diagnostics << "lumenta-host: " << error.what() << '\n';
        return false;
    }
    if (value_errors > 0) {
        diagnostics << "lumenta-host: --stills --strict: " << value_errors
                    << " unknown in-port value(s); no still was judged\n";
        return false;
    }
    // Zero jobs count as one. With 4 jobs a batch holds 64 stills.
    const std::size_t batch_size = stills_per_batch_and_job * std::max<std::size_t>(run.jobs, 1);
    std::vector<ordered_json> batch;
    std::size_t batch_start = 0;
    Progress progress;
    for (const LineRef& line : lines_in_order(read)) {
        if (line.kind == LineKind::prefix) {
            const Frame& frame = read.prefix[line.index];
            reconfigure_blocks(frame, pipeline, recorder, loci);
            deliver_and_run(frame, pipeline, recorder);
            output.write(cycle_line(line.cycle, &frame, recorder, loci));
        } else if (line.kind == LineKind::still) {
            // Stills arrive here in index order, so a batch is judged when its first still is due;
            // the empty batch at the start makes still 0 do this. With batches of 64 and 100
            // stills, still 64 starts the second, cut to the 36 that remain.
            if (line.index >= batch_start + batch.size()) {
                batch_start = line.index;
                batch = judge_stills(run, read, batch_start, std::min(batch_size, read.stills.size() - batch_start));
            }
            // The still ran with a recorder of its own, so its errors reach this run's summary
            // through this call.
            recorder.count_errors_of(batch[line.index - batch_start]);
            output.write(batch[line.index - batch_start]);
        } else {
            const std::string& message = read.malformed[line.index].message;
            // Added before cycle_line is called, so the recorder already holds the error when this
            // line's output is built.
            recorder.add_error("", "frame", message);
            progress.clear();
            diagnostics << message << '\n';
            output.write(cycle_line(line.cycle, nullptr, recorder, loci));
        }
        progress.cycle_done();
    }
    if (read.unlabelled > 0) {
        diagnostics << "lumenta-host: --stills: " << read.unlabelled
                    << " line(s) without a \"truth\" after the first labelled one were not run\n";
    }
    // A malformed line does not stop the run but makes the result false; unlabelled lines alone do
    // not.
    return read.malformed.empty();
}

}  // namespace host
