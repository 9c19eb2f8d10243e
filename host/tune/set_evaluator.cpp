// The angular error of each still of a labelled set under a tuning of its AWB block, measured
// through the real plug-in exactly as a stills run measures it.
#include "tune/set_evaluator.h"

#include <nlohmann/json.hpp>

#include "angular_error.h"
#include "lumenta/well_known_types.h"

namespace host {

namespace {

double error_of(const StageRecorder& recorder, const std::string& gains_port, const std::array<double, 3>& truth) {
    for (const auto& written : recorder.written()) {
        if (written.port == gains_port) {
            const auto angle = angular_error_deg(*static_cast<const awb_gains*>(written.value.get()), truth);
            return angle ? *angle : unmeasured_error_deg;
        }
    }
    return unmeasured_error_deg;
}

}  // namespace

SetEvaluator::SetEvaluator(const Lumenta::Registry& registry, const LabelledSet& set)
    : registry_(registry),
      set_(set),
      recipe_(recipe_of(set.layout)),
      store_(empty_store()),
      gains_port_(set.layout.blocks[set.tuned_block].name + ".awb_gains") {}

PipelineRecipe SetEvaluator::recipe_with(const nlohmann::json& config, bool quiet) const {
    PipelineRecipe recipe = recipe_;
    nlohmann::json block_config = config;
    if (quiet) {
        block_config["imagetool_debug"] = false;
        block_config["wb_stat_to_file"] = 0;
    }
    recipe.blocks[set_.tuned_block].config = Lumenta::BlockConfiguration(std::move(block_config));
    return recipe;
}

void SetEvaluator::measure(const PipelineRecipe& recipe, const std::vector<std::size_t>& stills,
                           std::vector<double>& errors) const {
    const FreshStart start{registry_, set_.frames.prefix, store_, false, 0, false};
    for (std::size_t i = 0; i < stills.size(); ++i) {
        const Still& still = set_.frames.stills[stills[i]];
        FreshPipeline fresh(start, recipe);
        fresh.run(still.frame);
        errors[i] = error_of(fresh.recorder(), gains_port_, *still.frame.truth_rgb);
    }
}

}  // namespace host
