// Grey-card shots of the camera model's black-body-like lights, with sensor and lamp noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "calibrate/curve_fit.h"
#include "run/camera_model.h"
#include "run/colour_temperature.h"

namespace calibrate_test {

// The lights of the camera model that lie on a black-body curve (not the fluorescent tubes).
inline const std::vector<std::string>& curve_lights() {
    static const std::vector<std::string> lights{"2300K", "2700K", "3000K", "4000K", "D50", "D55", "D65", "D75"};
    return lights;
}

inline double kelvin_of(const std::string& light) { return *host::kelvin_of_light_name(light); }

// Normal numbers from a fixed engine, the same with every standard library.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : engine_(seed) {}
    double normal() {
        const double u = (double(engine_() >> 11) + 0.5) * 0x1p-53;
        const double v = double(engine_() >> 11) * 0x1p-53;
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
    }

private:
    std::mt19937_64 engine_;
};

// A card of 18 % grey over `samples` sensor samples under `light`, green at 60 % of the range
// for white: the mean's sensor noise, and the lamp's own variation (`lamp` relative to each ratio).
inline host::calibrate::Shot grey_card_shot(const std::string& light, double labelled_kelvin, Noise& noise,
                                            double lamp = 0.003, double samples = 256.0) {
    const host::SensorModel& sensor = host::default_sensor;
    const host::Rgb& raw = host::find_light_source(light).raw;
    const double range = sensor.white_level - sensor.black_level;
    const auto card = [&](double channel) {
        const double signal = 0.6 * 0.18 * channel * range;
        const double variance = sensor.noise_slope * signal + sensor.noise_floor * sensor.noise_floor;
        return signal + noise.normal() * std::sqrt(variance / samples);
    };
    const double r = card(raw.r);
    const double g = card(raw.g);
    const double b = card(raw.b);
    return {labelled_kelvin, r / g * (1.0 + lamp * noise.normal()), b / g * (1.0 + lamp * noise.normal()),
            "shot of " + light};
}

// `per_light` shots of every curve light, labelled with its temperature.
inline std::vector<host::calibrate::Shot> curve_shots(int per_light, std::uint64_t seed) {
    Noise noise(seed);
    std::vector<host::calibrate::Shot> shots;
    for (const std::string& light : curve_lights()) {
        for (int i = 0; i < per_light; ++i) {
            shots.push_back(grey_card_shot(light, kelvin_of(light), noise));
        }
    }
    return shots;
}

}  // namespace calibrate_test
