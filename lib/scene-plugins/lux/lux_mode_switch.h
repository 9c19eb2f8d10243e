// Block "LuxModeSwitch": chooses the AWB's indoor or outdoor mode from the scene's brightness.
#pragma once

#include <optional>
#include <string>

#include "lumenta/block.h"
#include "lumenta/port.h"

class LuxModeSwitch : public Lumenta::Block {
public:
    LuxModeSwitch(std::string name, const Lumenta::BlockConfiguration& config);
    ~LuxModeSwitch() override;

    // Takes a new lux and a new requested mode, then writes the mode on "mode_out" when it
    // differs from the one written last. A lux that is negative or not finite is refused
    // (std::invalid_argument) after the requested mode has been applied; the choice stays.
    bool run() override;
    // Reads "indoor_below_lux", "outdoor_above_lux" and "initial"; a refused configuration
    // (std::invalid_argument naming the key) leaves the previous one in force.
    void reconfigure(const Lumenta::BlockConfiguration& new_config,
                     const Lumenta::BlockConfiguration& previous_config) override;

private:
    // Moves the choice to indoor below the lower threshold and to outdoor above the upper one.
    void choose_from_lux(float lux);
    void write_if_changed(const std::string& mode);

    float indoor_below_lux = 0.0f;   // lux below which the scene counts as indoor
    float outdoor_above_lux = 0.0f;  // lux above which it counts as outdoor; in between the choice stays
    std::string choice;              // "auto_indoor" or "auto_outdoor": the configured initial one until a lux arrives
    bool lux_seen = false;
    std::optional<std::string> written;  // the mode last written on "mode_out"
    Lumenta::InPort<float>* lux_in = nullptr;
    Lumenta::InPort<std::string>* mode_in = nullptr;
    Lumenta::OutPort<std::string>* mode_out = nullptr;
};
