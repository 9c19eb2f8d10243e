// What one frame line asks of its cycle: the deliveries, reconfigurations, wait, truth and meta.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumenta/block_configuration.h"
#include "lumenta/datatype.h"
#include "run/colour_temperature.h"

namespace host {

struct FrameDelivery {
    std::string block;
    std::string port;
    Lumenta::Datatype type;
    std::shared_ptr<const void> value;
};

struct FrameReconfiguration {
    std::string block;
    Lumenta::BlockConfiguration config;  // without the light-source sets' "ct"
    ColourTemperatureLocus locus;        // of its light sources
};

// The longest wait a frame line may ask for: a minute is far beyond any frame interval, and a
// mistyped value cannot stall the run for days.
constexpr int max_sleep_ms = 60'000;

// What one frame line asks for; every member of the line is optional.
struct Frame {
    int sleep_ms = 0;
    std::vector<FrameReconfiguration> reconfigure;  // in pipeline order
    std::vector<FrameDelivery> in;
    std::optional<nlohmann::json> truth;                 // copied to the output line
    std::optional<std::array<double, 3>> truth_rgb;      // "rgb" of the truth, when given
    std::optional<nlohmann::json> meta;                  // copied to the output line
};

}  // namespace host
