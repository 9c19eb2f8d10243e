// Block "LuxModeSwitch": chooses the AWB's indoor or outdoor mode from the scene's brightness.
#include "lux/lux_mode_switch.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "common/port_factory.h"
#include "lumenta_algo_tools/debug_data.h"

namespace {

using algos::common::make_inport;
using algos::common::make_outport;

// Turns a lux reading and a requested mode into one mode string, written only on change. Each run
// first lets an accepted lux move the stored choice between two thresholds, then passes on either
// that choice or an explicit request. The thresholds come from reconfigure(), which the
// constructor calls once the ports exist; until a lux has been accepted, it also sets the choice.
const std::string indoor_mode = "auto_indoor";
const std::string outdoor_mode = "auto_outdoor";
const std::string auto_request = "auto";

// The split at which bright scenes are almost never lit by warm sources.
constexpr float default_threshold_lux = 1000.0f;

float threshold(const Lumenta::BlockConfiguration& config, const char* key) {
    const float lux = config.getFloat(key, default_threshold_lux);
    // NaN compares false with everything, so without isfinite it would pass this range check and
    // the order check in reconfigure().
    if (!std::isfinite(lux) || lux < 0.0f) {
        throw std::invalid_argument(std::string("LuxModeSwitch: ") + key + " must be finite and 0 or more, got " +
                                    std::to_string(lux));
    }
    return lux;
}

}  // namespace

LuxModeSwitch::LuxModeSwitch(std::string name, const Lumenta::BlockConfiguration& config)
    : Lumenta::Block(std::move(name), config) {
    lux_in = add_inport(make_inport<float>("lux_in"));
    mode_in = add_inport(make_inport<std::string>("mode_in"));
    mode_out = add_outport(make_outport<std::string>("mode_out"));
    debug_data().add_block(*this, config, Lumenta::BlockConfiguration());
    LuxModeSwitch::reconfigure(config, Lumenta::BlockConfiguration());
}

LuxModeSwitch::~LuxModeSwitch() = default;

void LuxModeSwitch::reconfigure(const Lumenta::BlockConfiguration& new_config,
                                const Lumenta::BlockConfiguration& /*previous_config*/) {
    const float indoor = threshold(new_config, "indoor_below_lux");
    const float outdoor = threshold(new_config, "outdoor_above_lux");
    // Equal thresholds are allowed: with both at 1000, only a lux of exactly 1000 keeps the
    // choice.
    if (indoor > outdoor) {
        throw std::invalid_argument("LuxModeSwitch: indoor_below_lux (" + std::to_string(indoor) +
                                    ") must not be above outdoor_above_lux (" + std::to_string(outdoor) + ")");
    }
    const std::string initial = new_config.getString("initial", indoor_mode);
    if (initial != indoor_mode && initial != outdoor_mode) {
        throw std::invalid_argument("LuxModeSwitch: initial must be \"auto_indoor\" or \"auto_outdoor\", got \"" +
                                    initial + "\"");
    }
    // Stored only after every check has passed, so a throw cannot leave half of a new
    // configuration behind.
    indoor_below_lux = indoor;
    outdoor_above_lux = outdoor;
    if (!lux_seen) {
        choice = initial;
    }
}

bool LuxModeSwitch::run() {
    const float* lux = lux_in->is_triggered() ? lux_in->get_data() : nullptr;
    const bool lux_refused = lux != nullptr && !(std::isfinite(*lux) && *lux >= 0.0f);
    if (lux != nullptr && !lux_refused) {
        choose_from_lux(*lux);
    }
    const std::string* requested = mode_in->get_data();
    // An explicit request passes through unchecked and leaves choice alone, so a return to "auto"
    // resumes from the latest lux.
    write_if_changed(requested == nullptr || *requested == auto_request ? choice : *requested);
    if (lux_refused) {
        throw std::invalid_argument("LuxModeSwitch: lux_in must be finite and 0 or more, got " + std::to_string(*lux) +
                                    "; the mode stays " + choice);
    }
    return true;
}

void LuxModeSwitch::choose_from_lux(float lux) {
    // Set even when the lux changes nothing, so a later reconfigure() cannot reset the choice.
    lux_seen = true;
    // With thresholds 200 and 1000, 150 gives indoor, 1001 outdoor, and 200, 600 and 1000 keep the
    // choice, which prevents flicker.
    if (lux < indoor_below_lux) {
        choice = indoor_mode;
    } else if (lux > outdoor_above_lux) {
        choice = outdoor_mode;
    }
}

void LuxModeSwitch::write_if_changed(const std::string& mode) {
    // An empty optional differs from any string, so the first run writes.
    if (written != mode) {
        mode_out->write(mode);
        written = mode;
    }
}
