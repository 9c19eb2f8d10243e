// Block "AWB": construction, destruction, mode selection, the per-frame gains and the fixed-mode pull.
#include "awb/awb.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "default_configurations.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/log.h"
#include "common/port_factory.h"
#include "awb/white_balance_scale.h"

namespace algos::common {

namespace {

using Mode = AWB::WhiteBalanceMode;

// The mode names and the illuminants of the fixed modes, made when the library is loaded and
// read by every block.
const std::unordered_map<std::string, Mode> mode_table{
    {"auto_indoor", Mode::AUTO_INDOOR}, {"auto_outdoor", Mode::AUTO_OUTDOOR}, {"hold", Mode::HOLD},
    {"manual", Mode::MANUAL},           {"fixed_outdoor1", Mode::FIXED},      {"fixed_outdoor2", Mode::FIXED},
    {"fixed_indoor", Mode::FIXED},      {"fixed_fluor1", Mode::FIXED},        {"fixed_fluor2", Mode::FIXED}};
// Each name that mode_table maps to FIXED needs an entry here, or selecting it ends in
// AUTO_INDOOR. Each illuminant listed must also appear in the outdoor set, since reconfigure
// throws when one is absent.
const std::unordered_map<std::string, std::string> fixed_illuminant_table{{"fixed_outdoor1", "D55"},
                                                                          {"fixed_outdoor2", "D65"},
                                                                          {"fixed_indoor", "3000K"},
                                                                          {"fixed_fluor1", "F11"},
                                                                          {"fixed_fluor2", "F12"}};

constexpr float fixed_radius = 0.05f;        // largest distance of the estimate from the fixed source
// A unit chromaticity of 0.5 is 256 on the 1/512 scale.
constexpr float unit_to_stat = 512.0f;       // unit scale to 1/512 scale
constexpr float stat_to_unit = 1.0f / 512.0f;

}  // namespace

// The order of the body matters: the ports come first because reconfigure reads the white-balance
// input, and the reference gains that reconfigure computes are needed for the manual gains after
// it. An invalid configuration throws out of the constructor.
AWB::AWB(std::string name, const Lumenta::BlockConfiguration& config)
    : SpectralAnalyzer(std::move(name), analyzer_defaults + config),
      wb_modes(mode_table),
      fixed_illuminants(fixed_illuminant_table) {
    white_balance_in = add_inport(make_inport<std::string>("ZENTA_WhiteBalance"));
    red_balance_in = add_inport(make_inport<std::int32_t>("ZENTA_RedBalance"));
    blue_balance_in = add_inport(make_inport<std::int32_t>("ZENTA_BlueBalance"));
    coord_x_in = add_inport(make_inport<std::int32_t>("ZENTA_CoordX"));
    coord_y_in = add_inport(make_inport<std::int32_t>("ZENTA_CoordY"));
    rotation_in = add_inport(make_inport<std::int32_t>("Rotation"));
    red_balance_out = add_outport(make_outport<std::int32_t>("red_balance"));
    blue_balance_out = add_outport(make_outport<std::int32_t>("blue_balance"));
    awb_gains_out = add_outport(make_outport<awb_gains>("awb_gains"));

    // The base keeps defaults + host configuration as the block's configuration.
    const Lumenta::BlockConfiguration& full_config = get_configuration();
    debug_data().add_block(*this, full_config, Lumenta::BlockConfiguration());
    AWB::reconfigure(full_config, Lumenta::BlockConfiguration());

    // Start the manual gains from the stored ones, or the reference: a spot measurement that
    // collects nothing falls back to them and must not persist a zero triple.
    manual_gains = reference_gains;
    // A failed load leaves its destination untouched, so the reference gains assigned above
    // survive; the result needs no check.
    load_gains(manual_key, manual_gains);
    publish_balance(manual_gains);
}

AWB::~AWB() {
    // In HOLD the gains were stored on entry or came from the store, and before the first
    // completed run there are no computed gains to save.
    if (mode == Mode::HOLD || !has_run) {
        return;
    }
    // Two levels are needed because the logging in the inner handler can itself throw.
    try {
        try {
            store_gains(hold_key, awb_gains_out->value());
        } catch (const std::exception& error) {
            Lumenta::ilog(1) << error.what() << std::endl;
        }
    } catch (...) {
        // Nothing of any kind may leave a destructor; an unknown exception cannot be reported.
    }
}

// A case that succeeds returns. One that breaks, like an unknown name, reaches the end, where the
// mode becomes AUTO_INDOOR with the indoor set, so a failed FIXED or HOLD never stays selected.
void AWB::set_white_balance_mode(std::string name) {
    const auto found = wb_modes.find(name);
    mode = found == wb_modes.end() ? Mode::AUTO_INDOOR : found->second;
    switch (mode) {
        case Mode::MANUAL:
            // Entering MANUAL takes the triple from the store, replacing the one in memory, and
            // leaves the analyzer's light sources as they are.
            if (!load_gains(manual_key, manual_gains)) {
                manual_gains = reference_gains;
            }
            return;
        case Mode::FIXED:
            if (select_fixed_light_source(name)) {
                return;
            }
            break;
        case Mode::AUTO_OUTDOOR:
            set_light_sources(conf_outdoor);
            return;
        case Mode::HOLD:
            if (enter_hold()) {
                return;
            }
            break;
        case Mode::AUTO_INDOOR:
            break;
    }
    mode = Mode::AUTO_INDOOR;
    set_light_sources(conf_indoor);
}

// After a run, this freezes the last published gains, whichever mode produced them, and stores
// them. Before any run it can only resume gains stored earlier, and false sends the caller to
// AUTO_INDOOR.
bool AWB::enter_hold() {
    if (has_run) {
        hold_gains = awb_gains_out->value();
        store_gains(hold_key, hold_gains);
        return true;
    }
    if (load_gains(hold_key, hold_gains)) {
        return true;
    }
    Lumenta::ilog(1) << "Failed to retrieve stored white balance gains." << std::endl;
    return false;
}

bool AWB::run() {
    if (white_balance_in->is_triggered() && white_balance_in->get_data() != nullptr) {
        // The mode changes before anything is published, so the new mode already governs this
        // frame.
        set_white_balance_mode(*white_balance_in->get_data());
    }
    // Balance and spot triggers on the first run are passed over, which leaves the manual gains
    // loaded at construction in place for that frame.
    if (has_run) {
        apply_balance_inputs();
        apply_spot_inputs();
    }
    switch (mode) {
        case Mode::HOLD:
            awb_gains_out->write(hold_gains);
            break;
        case Mode::MANUAL:
            awb_gains_out->write(manual_gains);
            break;
        case Mode::AUTO_INDOOR:
        case Mode::AUTO_OUTDOOR:
        case Mode::FIXED:
            SpectralAnalyzer::run();
            publish_estimate_gains();
            break;
    }
    // Set only after gains were written, because enter_hold and the destructor take it as proof
    // that the output holds a result.
    has_run = true;
    return true;
}

void AWB::apply_balance_inputs() {
    if (red_balance_in->is_triggered() || blue_balance_in->is_triggered()) {
        // A trigger on either input recomputes both channels. With the range of 8, a red value of
        // 75 gives t = 0.5, exponent 0.05 + 0.225 = 0.275 and a factor of about 1.77 on the
        // reference red gain, before the triple is scaled to a smallest gain of 1.
        manual_gains = manual_gains_from_balance();
        store_gains(manual_key, manual_gains);
    }
}

void AWB::apply_spot_inputs() {
    if (coord_x_in->is_triggered() || coord_y_in->is_triggered()) {
        spot_pending = true;
    }
    const bool has_stats = statistics_in().get_data() != nullptr;
    // An open window advances only on frames with statistics. A new request passes even without
    // them and stays pending, since only restart_spot clears it.
    if (!spot_pending && !(spot_active && has_stats)) {
        return;
    }
    // Without statistics no measurement can start; the manual gains stand in for its result.
    const awb_gains result = has_stats ? measure_spot() : manual_gains;
    // measure_spot closes the window once 1.5 s have passed; results before that are dropped. The
    // final one goes to the store and the balance outputs, not to manual_gains, so MANUAL picks it
    // up when next selected.
    if (!spot_active) {
        store_gains(manual_key, result);
        publish_balance(result);
    }
}

void AWB::publish_estimate_gains() {
    const Estimate current = estimate();
    // The call is virtual, so in FIXED mode the estimate is pulled towards the source before it
    // becomes gains.
    const awb_gains gains = get_gains(current.r_coord, current.b_coord);
    awb_gains_out->write(gains);
    DebugData& debug = debug_data();
    debug.set_value("awb_gain_r", gains.r);
    debug.set_value("awb_gain_g", gains.g);
    debug.set_value("awb_gain_b", gains.b);
    debug.set_value("awb_gains", std::vector<float>{gains.r, gains.g, gains.b});
    debug.set_value("awb_rb", gains.r / gains.b);
}

void AWB::publish_balance(const awb_gains& gains) {
    const BalanceValues balance = balance_from_gains(gains, reference_gains, balance_range);
    red_balance_out->write(balance.red);
    blue_balance_out->write(balance.blue);
}

awb_gains AWB::manual_gains_from_balance() const {
    const std::int32_t* red = red_balance_in->get_data();
    const std::int32_t* blue = blue_balance_in->get_data();
    // An input without a value counts as 50, the neutral factor of 1.
    return gains_from_balance(red != nullptr ? *red : 50, blue != nullptr ? *blue : 50, reference_gains,
                              balance_range);
}

awb_gains AWB::get_gains(float r, float b) const {
    if (mode != Mode::FIXED) {
        return SpectralAnalyzer::get_gains(r, b);
    }
    const LightSources sources = light_sources();
    // select_fixed_light_source loads exactly one source; any other count leaves no single centre
    // for the circle.
    if (sources.wb_r_light.size() != 1 || sources.wb_b_light.size() != 1) {
        throw std::runtime_error("AWB: Fixed wb mode should only have a single light source defined.");
    }
    const float r0 = sources.wb_r_light[0];
    const float b0 = sources.wb_b_light[0];
    const float ru = r * stat_to_unit;
    const float bu = b * stat_to_unit;
    const float distance = std::sqrt(chromaticity_distance(ru, bu, r0, b0));
    if (distance > fixed_radius) {
        // Move the point along the line towards the source onto the circle of the radius.
        const float s = fixed_radius / distance;
        // The branch guarantees a distance above 0.05, so s is below 1 and its division never
        // meets zero. At a distance of 0.1, s is 0.5: ru = 0.6 against r0 = 0.5 moves to 0.55,
        // passed on as 281.6.
        return SpectralAnalyzer::get_gains(std::fmaf(s, ru - r0, r0) * unit_to_stat,
                                           std::fmaf(s, bu - b0, b0) * unit_to_stat);
    }
    return SpectralAnalyzer::get_gains(r, b);
}

}  // namespace algos::common
