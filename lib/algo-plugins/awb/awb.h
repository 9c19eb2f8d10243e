// Block "AWB": white-balance modes, light-source sets, gain selection, spot measurement, persisted gains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "lumenta/block_configuration.h"
#include "lumenta/port.h"
#include "lumenta/well_known_types.h"
#include "lumenta_algo_tools/steady_clock.h"
#include "analyzer/spectral_analyzer.h"

namespace algos::common {

// Publishes white-balance gains once per run: estimated from the statistics against the indoor
// or outdoor light-source set, pinned near one outdoor light source, set by hand through red and
// blue balance values, or held. Manual and hold gains survive restarts in the persistent store.
class AWB : public SpectralAnalyzer {
public:
    enum class WhiteBalanceMode : std::int32_t {
        AUTO_INDOOR = 0,   // estimate with the indoor set
        AUTO_OUTDOOR = 1,  // estimate with the outdoor set
        HOLD = 2,          // gains frozen at hold_gains
        MANUAL = 3,        // gains given by manual_gains
        FIXED = 4,         // estimate restricted to one named outdoor light source
    };

    __attribute__((visibility("default"))) AWB(std::string name, const Lumenta::BlockConfiguration& config);
    ~AWB() override;

    bool run() override;
    void reconfigure(const Lumenta::BlockConfiguration& new_config,
                     const Lumenta::BlockConfiguration& previous_config) override;
    // In FIXED mode the chromaticity is first pulled to within 0.05 of the fixed light source.
    awb_gains get_gains(float r, float b) const override;

    // The gains of the reference light source (the balance scale's neutral), of the manual
    // mode and of the hold mode.
    struct ModeGains {
        awb_gains reference;
        awb_gains manual;
        awb_gains hold;
    };

    // Where a spot measurement stands: whether its window is open, the block it measures and
    // the pixel count collected.
    struct Spot {
        bool active;
        std::size_t block;
        std::int32_t weight;
    };

    WhiteBalanceMode white_balance_mode() const { return mode; }
    bool has_completed_run() const { return has_run; }
    ModeGains mode_gains() const { return {reference_gains, manual_gains, hold_gains}; }
    const LightSourceSet& indoor_set() const { return conf_indoor; }
    const LightSourceSet& outdoor_set() const { return conf_outdoor; }
    Spot spot() const { return {spot_active, spot_block, spot_weight}; }

private:
    // The library's tables, shared by every block: they never change, so a block needs no copy.
    const std::unordered_map<std::string, WhiteBalanceMode>& wb_modes;      // mode names, matched exactly
    const std::unordered_map<std::string, std::string>& fixed_illuminants;  // fixed mode name -> outdoor illuminant
    std::string manual_key = "wb_manual";  // store key of the manual gains
    std::string hold_key = "wb_hold";      // store key of the hold gains

    Lumenta::InPort<std::string>* white_balance_in = nullptr;  // mode name
    Lumenta::InPort<std::int32_t>* red_balance_in = nullptr;   // red balance 0 to 100
    Lumenta::InPort<std::int32_t>* blue_balance_in = nullptr;  // blue balance 0 to 100
    Lumenta::InPort<std::int32_t>* coord_x_in = nullptr;       // spot column, 0 to 9999
    Lumenta::InPort<std::int32_t>* coord_y_in = nullptr;       // spot row, 0 to 9999
    Lumenta::InPort<std::int32_t>* rotation_in = nullptr;      // sensor rotation in degrees
    Lumenta::OutPort<std::int32_t>* red_balance_out = nullptr;
    Lumenta::OutPort<std::int32_t>* blue_balance_out = nullptr;
    Lumenta::OutPort<awb_gains>* awb_gains_out = nullptr;

    awb_gains reference_gains{};  // gains of the reference light source, the balance scale's neutral
    awb_gains manual_gains{};     // published in MANUAL mode
    awb_gains hold_gains{};       // published in HOLD mode
    float balance_range = 8.0f;   // largest gain factor of the balance scale
    LightSourceSet conf_indoor;
    LightSourceSet conf_outdoor;
    bool spot_pending = false;      // a new spot position was requested
    bool spot_active = false;       // a spot measurement window is open
    std::size_t spot_block = 0;     // statistics block being measured
    std::int32_t spot_weight = 0;   // sum of the block counts added so far
    float spot_sum_r = 0.0f;        // count-weighted sum of the block's r, 1/512 scale
    float spot_sum_b = 0.0f;        // count-weighted sum of the block's b, 1/512 scale
    WhiteBalanceMode mode = WhiteBalanceMode::AUTO_INDOOR;
    bool has_run = false;              // a run has completed
    AlgoHelpers::SteadyClock::time_point spot_start{};  // opening time of the spot window

    // Modes.
    void set_white_balance_mode(std::string name);
    bool select_fixed_light_source(const std::string& mode_name);
    bool enter_hold();

    // Configuration.
    void check_fixed_illuminants() const;
    // Throws std::invalid_argument, naming the set, when its map at the grid step `delta` would
    // exceed the analyzer's bounds.
    static void require_set_fits(const LightSourceSet& set, float delta);

    // Per frame.
    void apply_balance_inputs();
    void apply_spot_inputs();
    void publish_estimate_gains();
    void publish_balance(const awb_gains& gains);
    awb_gains manual_gains_from_balance() const;

    // Spot measurement.
    awb_gains measure_spot();
    void restart_spot(const block_stat& stats);
    void accumulate_spot(const block_stat& stats);

    // Persistent store.
    bool load_gains(const std::string& key, awb_gains& destination);
    bool store_gains(const std::string& key, const awb_gains& gains);
};

}  // namespace algos::common
