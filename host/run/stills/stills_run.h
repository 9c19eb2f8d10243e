// The cycles of a stills run: the prefix as in any run, then every labelled line judged on its
// own by a fresh pipeline that has seen only the prefix.
#pragma once

#include <ostream>

#include "lumenta/pipeline.h"
#include "run/cycle_colour_temperatures.h"
#include "run/frame_source.h"
#include "run/meta_inputs.h"
#include "run/output_writer.h"
#include "run/run_checks.h"
#include "run/stage_recorder.h"
#include "run/stills/fresh_pipeline.h"

namespace host {

struct StillsRun {
    const Lumenta::Registry& registry;
    const PipelineRecipe& recipe;
    const Lumenta::PStore& store;  // the run's snapshot store, as it was before the run
    const MetaInputs& meta_inputs;  // in-port values from the lines' meta
    bool debug_data = true;
    int log_level = 2;
    std::size_t jobs = 1;  // threads judging the stills
    RunChecks* checks = nullptr;  // the run's checks of in-port values; with strict ones an unknown value judges no still
};

// Reads all of `frames` (each line to `record` when it is given), runs the prefix through
// `pipeline` and writes its lines, then writes one line per still, by line index, as a fresh
// pipeline gives it for the prefix followed by that line alone. Lines after the prefix
// without a "truth" are not run. The errors of every still count in `recorder`'s summary.
// False when a frame line was malformed, the frames could not be read to their end, or the
// strict checks found an unknown in-port value (then nothing is run). The lines do not depend on the number of jobs.
bool run_stills(const StillsRun& run, FrameSource& frames, OutputWriter* record, Lumenta::Pipeline& pipeline,
                StageRecorder& recorder, LociByBlock& loci, OutputWriter& output, std::ostream& diagnostics);

}  // namespace host
