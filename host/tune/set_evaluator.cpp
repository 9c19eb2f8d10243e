// The angular error of each still of a labelled set under a tuning of its AWB block, measured
// through the real plug-in exactly as a stills run measures it.
#include "tune/set_evaluator.h"

#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "lumenta/well_known_types.h"
#include "run/angular_error.h"

namespace host {

namespace {

// The first value written to the port counts. A still with no gains, or with gains that give no
// angle, gets the fixed unmeasured_error_deg, so it keeps its place among the errors and does not
// drop out of them.
double error_of(const StageRecorder& recorder, const std::string& gains_port, const std::array<double, 3>& truth) {
    for (const auto& written : recorder.written()) {
        if (written.port == gains_port) {
            const auto angle = angular_error_deg(*static_cast<const awb_gains*>(written.value.get()), truth);
            return angle ? *angle : unmeasured_error_deg;
        }
    }
    return unmeasured_error_deg;
}

// `prefix` with every mode it asks of `block` replaced by `mode`; empty when it asks for none.
std::vector<Frame> prefix_asking(const std::vector<Frame>& prefix, const std::string& block, const char* mode) {
    std::vector<Frame> asking = prefix;
    bool asked = false;
    for (Frame& frame : asking) {
        for (FrameDelivery& delivery : frame.in) {
            if (delivery.block == block && delivery.port == "ZENTA_WhiteBalance") {
                // The copy gets a new string, so the set's own prefix keeps the mode it asked for.
                delivery.value = std::make_shared<const std::string>(mode);
                asked = true;
            }
        }
    }
    return asked ? asking : std::vector<Frame>{};
}

}  // namespace

// Both prefixes are made once here, so that measure_in_mode only has to pick one, and the recipe
// is kept as the base that recipe_with copies.
SetEvaluator::SetEvaluator(const Lumenta::Registry& registry, const LabelledSet& set)
    : registry_(registry),
      set_(set),
      recipe_(recipe_of(set.layout)),
      store_(empty_store()),
      gains_port_(set.layout.blocks[set.tuned_block].name + ".awb_gains"),
      indoor_prefix_(prefix_asking(set.frames.prefix, set.layout.blocks[set.tuned_block].name,
                                   auto_mode_of(LightSet::indoor))),
      outdoor_prefix_(prefix_asking(set.frames.prefix, set.layout.blocks[set.tuned_block].name,
                                    auto_mode_of(LightSet::outdoor))) {}

PipelineRecipe SetEvaluator::recipe_with(const nlohmann::json& config, bool quiet) const {
    PipelineRecipe recipe = recipe_;
    nlohmann::json block_config = config;
    // Written into the copy over whatever the tuned configuration says, and added where it lacks
    // these keys.
    if (quiet) {
        block_config["imagetool_debug"] = false;
        block_config["wb_stat_to_file"] = 0;
    }
    recipe.blocks[set_.tuned_block].config = Lumenta::BlockConfiguration(std::move(block_config));
    return recipe;
}

void SetEvaluator::measure(const PipelineRecipe& recipe, const std::vector<std::size_t>& stills,
                           std::vector<double>& errors) const {
    measure_after(set_.frames.prefix, recipe, stills, errors);
}

void SetEvaluator::measure_in_mode(const PipelineRecipe& recipe, const std::vector<std::size_t>& stills,
                                   std::vector<double>& errors, LightSet set) const {
    check_modes_switchable();
    measure_after(set == LightSet::indoor ? indoor_prefix_ : outdoor_prefix_, recipe, stills, errors);
}

// Testing the indoor prefix is enough: both are made from the same lines and differ only in the
// mode put in, so they are empty together. Without this check the stills would be measured after
// no prefix at all.
void SetEvaluator::check_modes_switchable() const {
    if (indoor_prefix_.empty()) {
        throw std::runtime_error(set_.files.frames.string() + ": the lines before the first still ask \"" +
                                 set_.layout.blocks[set_.tuned_block].name +
                                 ".ZENTA_WhiteBalance\" for no mode, so its mode cannot be switched by lux");
    }
}

// The caller must have sized errors to at least one value per entry of stills. Results go by
// position, not by still: for the stills 4 and 7 they land in errors[0] and errors[1].
void SetEvaluator::measure_after(const std::vector<Frame>& prefix, const PipelineRecipe& recipe,
                                 const std::vector<std::size_t>& stills, std::vector<double>& errors) const {
    const FreshStart start{registry_, prefix, store_, false, 0, false};
    for (std::size_t i = 0; i < stills.size(); ++i) {
        const Still& still = set_.frames.stills[stills[i]];
        // Built anew for each still, so that what the blocks hold after one still does not carry
        // over into the next.
        FreshPipeline fresh(start, recipe);
        fresh.run(still.frame);
        errors[i] = error_of(fresh.recorder(), gains_port_, *still.frame.truth_rgb);
    }
}

}  // namespace host
