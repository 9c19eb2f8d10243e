// The synthetic frame source: a camera model looking at a scene under a schedule of lights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run/camera_model.h"

namespace host {

// Makes the host's frame lines (block statistics, time stamps, sensor properties, control
// inputs, the truth and the meta of phase and mode) from the "source" object of a pipeline of type "synthetic". The
// members of that object and the model are described in docs/synthetic-scene.md. The same
// object always gives the same frames.
class SyntheticScene {
public:
    // Throws std::invalid_argument naming the member that is wrong.
    explicit SyntheticScene(const nlohmann::json& source_config);

    // The next frame line, or none after the last cycle.
    std::optional<nlohmann::json> next_frame();

private:
    // One phase of the schedule: a light and the inputs that start it.
    struct Phase {
        std::string name;
        const LightSource* light;
        std::uint64_t first_cycle;
        double brightness;           // green signal of a white surface, as a fraction of the range
        nlohmann::json inputs;       // in-port -> control value, delivered on the first cycle
        nlohmann::json reconfigure;  // block -> configuration for the first cycle, or null
        std::optional<std::string> mode;  // the white balance mode its controls select
    };

    void read_ports(const nlohmann::json& source);
    void read_schedule(const nlohmann::json& source, double default_brightness);
    nlohmann::json phase_inputs(const nlohmann::json& entry, const std::string& path) const;
    void compose_scene();
    nlohmann::json block_statistics(const Phase& phase);
    double block_channel_mean(double signal);
    double uniform();
    double normal();

    unsigned width_ = 0;
    unsigned height_ = 0;
    double frame_rate_ = 0.0;
    std::uint32_t pixels_per_block_ = 0;
    SensorModel sensor_{};
    std::uint64_t total_cycles_ = 0;
    std::uint64_t random_state_ = 0;

    std::string stats_port_;
    std::vector<std::string> time_ports_;
    std::string sensor_port_;  // empty: no sensor properties are delivered
    nlohmann::json control_ports_;
    nlohmann::json sensor_properties_;

    std::vector<Phase> phases_;
    std::vector<Rgb> scene_;  // reflectance seen by each block, row-major
    std::vector<std::uint32_t> blocks_;

    std::uint64_t cycle_ = 0;
    std::size_t phase_ = 0;
    std::optional<std::string> mode_;  // the mode last selected by the schedule
};

}  // namespace host
