// The cycles of a stills run: the prefix as in any run, then every labelled line judged on its
// own by a fresh pipeline that has seen only the prefix.
#include "stills/stills_run.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "pipeline_cycle.h"
#include "progress.h"
#include "stills/still_frames.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// Reads the whole input first, then judges every still with a new pipeline, and last writes one
// output line per cycle in input order. The prefix frames run on the caller's pipeline during that
// last pass, while the still lines are already finished and just fetched. LineRef ties the three
// separately stored kinds of line back together by cycle number.
enum class LineKind { prefix, still, malformed };

struct LineRef {
    std::size_t cycle;
    LineKind kind;
    std::size_t index;  // into the list of its kind
};

// With prefix cycles 0 and 1, a still at 3 and a malformed line at 2, the lists are joined as 0,
// 1, 3, 2 and sorted to 0, 1, 2, 3.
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

std::vector<ordered_json> judge_stills(const StillsRun& run, const StillFrames& read) {
    const FreshStart start{run.registry, read.prefix, run.store, run.debug_data, run.log_level};
    // The result has the positions of read.stills, so a LineRef index for a still is valid in both
    // lists.
    std::vector<ordered_json> lines(read.stills.size());
    Progress progress;
    for (std::size_t i = 0; i < read.stills.size(); ++i) {
        // Built anew inside the loop, so that no state passes from one still to the next.
        FreshPipeline fresh(start, run.recipe);
        lines[i] = fresh.run_line(read.stills[i].frame, read.stills[i].cycle);
        progress.cycle_done();
    }
    return lines;
}

}  // namespace

bool run_stills(const StillsRun& run, FrameSource& frames, OutputWriter* record, Lumenta::Pipeline& pipeline,
                StageRecorder& recorder, LociByBlock& loci, OutputWriter& output, std::ostream& diagnostics) {
    StillFrames read;
    // Just the reading is guarded: on failure no output line has been written, though the record
    // may already hold some text. An exception from judging a still or from a prefix cycle goes on
    // to the caller.
    try {
        read = read_still_frames(frames, pipeline, [record](const std::string& text) {
            if (record != nullptr) {
                record->write_text(text);
            }
        });
    } catch (const std::exception& error) {
        diagnostics << "lumenta-host: " << error.what() << '\n';
        return false;
    }
    const std::vector<ordered_json> still_lines = judge_stills(run, read);
    for (const LineRef& line : lines_in_order(read)) {
        if (line.kind == LineKind::prefix) {
            const Frame& frame = read.prefix[line.index];
            // The cycle must run before cycle_line, which builds the line from the recorder and
            // loci it was run with.
            run_cycle(frame, pipeline, recorder, loci);
            output.write(cycle_line(line.cycle, &frame, recorder, loci));
        } else if (line.kind == LineKind::still) {
            output.write(still_lines[line.index]);
        } else {
            const std::string& message = read.malformed[line.index].message;
            // The error has to be in the recorder before cycle_line is called, as there is no
            // frame to pass for this line.
            recorder.add_error("", "frame", message);
            diagnostics << message << '\n';
            output.write(cycle_line(line.cycle, nullptr, recorder, loci));
        }
    }
    if (read.unlabelled > 0) {
        diagnostics << "lumenta-host: --stills: " << read.unlabelled
                    << " line(s) without a \"truth\" after the first labelled one were not run\n";
    }
    // A malformed line does not stop the run but makes its result false; unlabelled lines that
    // were not run are only reported.
    return read.malformed.empty();
}

}  // namespace host
