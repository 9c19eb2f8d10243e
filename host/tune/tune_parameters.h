// What a tune fits: the parameter file's settings, with defaults that fit few parameters.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace host {

// How a function of colour temperature is fitted: not at all (it stays at its start value),
// one value for all temperatures, or one value per knot (piecewise linear in mired).
enum class KnotFit { none, shared, per_knot };

struct FittedFunction {
    KnotFit fit = KnotFit::none;
    double low = 0.0;    // bounds of every fitted value
    double high = 0.0;
    double start = 0.0;  // the value the fit starts from (and that an unfitted function keeps)
};

enum class ObjectiveKind {
    mean,          // mean angular error
    median,        // median angular error
    trimmed_mean,  // mean of the errors without the largest `trim` share
};

// The farthest the fitted sources may reach past an end of the curve: at the cool end of a
// curve up to 10000 K (100 mired) that still leaves a positive mired.
constexpr double max_extend_mired = 80.0;

struct TuneParameters {
    bool fit_indoor = false;   // which light-source sets the fitted sources replace
    bool fit_outdoor = true;
    std::size_t sources = 32;  // sources placed along each curve, evenly in mired
    std::size_t knots = 6;     // knots of the functions, evenly in mired over ct_low..ct_high
    double ct_low = 2800.0;    // kelvin
    double ct_high = 7700.0;
    FittedFunction weight{KnotFit::per_knot, 0.001, 1.0, 1.0};  // peak likelihood of a source
    FittedFunction spread{KnotFit::shared, 0.006, 0.03, 0.02};  // "std" of a source, unit scale
    FittedFunction offset{KnotFit::shared, -0.008, 0.008, 0.0};  // across the curve, towards green
    double smoothness = 0.01;     // times the sum of squared second differences over the knots
    double pull_to_start = 0.0;   // times the squared distance from the start values
    double pull_to_shared = 0.5;  // per-sensor refinement: times the squared distance from the shared fit
    ObjectiveKind objective = ObjectiveKind::mean;
    double trim = 0.1;            // share of the largest errors a trimmed mean leaves out
    std::string algorithm = "LN_BOBYQA";  // an NLopt local derivative-free method
    std::size_t starts = 4;               // the start values, then random points of the seed
    std::size_t evaluations = 2000;       // per fit, shared by its starts
    // How far past each end of the curve, in mired, the fitted sources reach: a lux switch's
    // fit chooses one of these; a tune without it takes the only one.
    std::vector<double> extend_mired{0.0};
    // The lux thresholds a lux switch's fit chooses from, ascending.
    std::vector<double> lux_thresholds{1000.0, 2000.0};
};

// The settings of a parameter file: a JSON object whose members override the defaults
// (docs/tuning.md lists them). Throws std::runtime_error naming the file and the member.
TuneParameters read_tune_parameters(const std::filesystem::path& file);
// The same from a JSON object; throws std::invalid_argument naming the member.
TuneParameters tune_parameters_from(const nlohmann::json& settings);
// All settings as a parameter file holds them.
nlohmann::ordered_json to_json(const TuneParameters& parameters);

}  // namespace host
