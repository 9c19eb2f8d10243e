// The angular error of each still of a labelled set under a tuning of its AWB block, measured
// through the real plug-in exactly as a stills run measures it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumenta/registry.h"
#include "run/stills/fresh_pipeline.h"
#include "tune/labelled_set.h"
#include "tune/tuned_configuration.h"

namespace host {

// Stands for the error of a still whose cycle published no usable gains.
constexpr double unmeasured_error_deg = 90.0;

class SetEvaluator {
public:
    // `registry` and `set` must outlive the evaluator.
    SetEvaluator(const Lumenta::Registry& registry, const LabelledSet& set);

    // The set's pipeline with `config` for the tuned block. With `quiet`, the block's debug
    // data and dump files are switched off, which changes none of its results.
    PipelineRecipe recipe_with(const nlohmann::json& config, bool quiet) const;
    // For each index i of `stills` (into the set's stills), errors[i] = the angular error of
    // the tuned block's gains for that still under `recipe`. Throws std::runtime_error when a
    // pipeline cannot be built.
    void measure(const PipelineRecipe& recipe, const std::vector<std::size_t>& stills,
                 std::vector<double>& errors) const;
    // The same with the set's prefix asking the tuned block for the automatic mode of `set`
    // on its ZENTA_WhiteBalance instead. Throws std::runtime_error naming the frames file when
    // the prefix asks for no mode there.
    void measure_in_mode(const PipelineRecipe& recipe, const std::vector<std::size_t>& stills,
                         std::vector<double>& errors, LightSet set) const;

    // Throws std::runtime_error naming the frames file when the prefix asks the tuned block
    // for no mode, so that measure_in_mode cannot switch it.
    void check_modes_switchable() const;

private:
    void measure_after(const std::vector<Frame>& prefix, const PipelineRecipe& recipe,
                       const std::vector<std::size_t>& stills, std::vector<double>& errors) const;

    const Lumenta::Registry& registry_;
    const LabelledSet& set_;
    PipelineRecipe recipe_;
    Lumenta::PStore store_;  // empty: every still starts from an empty store
    std::string gains_port_;  // "<block>.awb_gains"
    // The prefix asking for "auto_indoor" and for "auto_outdoor"; empty when it asks for no mode.
    std::vector<Frame> indoor_prefix_;
    std::vector<Frame> outdoor_prefix_;
};

}  // namespace host
