// What a tune fits: the parameter file's settings, with defaults that fit few parameters.
#include "tune/tune_parameters.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "base/text_file.h"
#include "run/pipeline_file.h"

namespace host {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Each table works in both directions: named() looks up the enumerator for a text and name_of()
// the text for an enumerator. A new enumerator needs an entry here, or parameter files cannot
// select it and to_json writes it as an empty string.
constexpr std::pair<KnotFit, const char*> knot_fit_names[] = {
    {KnotFit::none, "none"}, {KnotFit::shared, "shared"}, {KnotFit::per_knot, "per_knot"}};
constexpr std::pair<ObjectiveKind, const char*> objective_names[] = {
    {ObjectiveKind::mean, "mean"}, {ObjectiveKind::median, "median"}, {ObjectiveKind::trimmed_mean, "trimmed_mean"}};

// Turns a misspelt setting into an error instead of a silently kept default. It looks at one level
// only, so each nested object gets its own call with its own list. The readers rely on the object
// check made here before they look members up.
void refuse_unknown_members(const json& object, const std::string& where, std::initializer_list<const char*> known) {
    if (!object.is_object()) {
        throw std::invalid_argument(where + " must be an object");
    }
    for (const auto& member : object.items()) {
        bool found = false;
        for (const char* name : known) {
            found = found || member.key() == name;
        }
        if (!found) {
            throw std::invalid_argument(where + ": unknown member \"" + member.key() + "\"");
        }
    }
}

// The type is tested first because get<double>() on a string or list would throw the JSON
// library's own exception, without `where`. Whole numbers are accepted too, so 1 reads as 1.0.
double finite_number(const json& value, const std::string& where) {
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
        throw std::invalid_argument(where + " must be a finite number, not " + shown(value));
    }
    return value.get<double>();
}

// Reads a whole number with both limits included; `least` and `most` also appear in the message.
std::size_t count(const json& value, const std::string& where, std::size_t least, std::size_t most) {
    // A number written as 2.0 is stored as floating point and is refused, even though its value is
    // whole. The sign is tested through int64 before the value is read as size_t, so -1 is never
    // compared as a huge unsigned number. An unsigned value too large for int64, such as
    // 18446744073709551615, turns negative here and is refused as well.
    const bool whole = value.is_number_integer() && value.get<std::int64_t>() >= 0;
    if (!whole || value.get<std::size_t>() < least || value.get<std::size_t>() > most) {
        throw std::invalid_argument(where + " must be a whole number from " + std::to_string(least) + " to " +
                                    std::to_string(most) + ", not " + shown(value));
    }
    return value.get<std::size_t>();
}

// Finds the enumerator whose table text equals the value exactly, including case. A value that is
// not a string matches no entry and gets the same error as an unknown name.
template <typename Enum, std::size_t N>
Enum named(const json& value, const std::string& where, const std::pair<Enum, const char*> (&names)[N]) {
    std::string expected;
    for (const auto& [kind, name] : names) {
        if (value.is_string() && value.get<std::string>() == name) {
            return kind;
        }
        // Collects the names passed so far for the message, so by the time the loop ends without a
        // match it reads "none", "shared", "per_knot" for the knot fits.
        expected += (expected.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    throw std::invalid_argument(where + " must be one of " + expected + ", not " + shown(value));
}

template <typename Enum, std::size_t N>
const char* name_of(Enum kind, const std::pair<Enum, const char*> (&names)[N]) {
    for (const auto& [candidate, name] : names) {
        if (candidate == kind) {
            return name;
        }
    }
    // Reached only for a value that has no entry in the table.
    return "";
}

std::pair<double, double> number_pair(const json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 2) {
        throw std::invalid_argument(where + " must be a list of two numbers");
    }
    const double low = finite_number(value[0], where + "[0]");
    const double high = finite_number(value[1], where + "[1]");
    // Equal numbers are refused too, so callers can count on a range of non-zero width: [5, 5]
    // throws.
    if (!(low < high)) {
        throw std::invalid_argument(where + " must be ascending");
    }
    return {low, high};
}

// Overrides only the members that are present, so `function` must already hold its defaults. A
// missing object leaves all of them in place.
void read_function(const json& settings, const char* name, FittedFunction& function) {
    const auto member = settings.find(name);
    if (member == settings.end()) {
        return;
    }
    const std::string where = std::string("\"") + name + "\"";
    refuse_unknown_members(*member, where, {"fit", "bounds", "start"});
    if (member->contains("fit")) {
        function.fit = named((*member)["fit"], where + ".fit", knot_fit_names);
    }
    if (member->contains("bounds")) {
        std::tie(function.low, function.high) = number_pair((*member)["bounds"], where + ".bounds");
    }
    if (member->contains("start")) {
        function.start = finite_number((*member)["start"], where + ".start");
    }
    // Checked last and on the combined result, so a given bound is also held against a default
    // start. With the default weight start of 1.0, setting only "bounds": [0.1, 0.5] throws, and
    // the file must give a start within them as well. A start equal to either bound is accepted.
    if (function.start < function.low || function.start > function.high) {
        throw std::invalid_argument(where + ".start must lie within its bounds");
    }
}

void read_sets(const json& sets, TuneParameters& parameters) {
    if (!sets.is_array() || sets.empty()) {
        throw std::invalid_argument("\"sets\" must be a list of \"indoor\" and \"outdoor\"");
    }
    // The defaults have outdoor switched on, so both flags are cleared first; otherwise ["indoor"]
    // would fit both sets. As an empty list was refused above, at least one flag is true
    // afterwards. Naming a set twice has no further effect.
    parameters.fit_indoor = false;
    parameters.fit_outdoor = false;
    for (const auto& set : sets) {
        if (set == "indoor") {
            parameters.fit_indoor = true;
        } else if (set == "outdoor") {
            parameters.fit_outdoor = true;
        } else {
            throw std::invalid_argument("\"sets\" must be a list of \"indoor\" and \"outdoor\", not " + shown(set));
        }
    }
}

void read_regularisation(const json& settings, TuneParameters& parameters) {
    refuse_unknown_members(settings, "\"regularisation\"", {"smoothness", "pull_to_start", "pull_to_shared"});
    // Pairs each member name with the field it fills, so one loop reads and checks all the terms.
    // A further term must be added both here and to the list of known members above.
    const std::pair<const char*, double*> terms[] = {{"smoothness", &parameters.smoothness},
                                                     {"pull_to_start", &parameters.pull_to_start},
                                                     {"pull_to_shared", &parameters.pull_to_shared}};
    for (const auto& [name, target] : terms) {
        if (settings.contains(name)) {
            *target = finite_number(settings[name], std::string("\"regularisation\".") + name);
            // The field has already been overwritten at this point, which does no harm:
            // `parameters` is a local of tune_parameters_from and is dropped when this throws.
            // Zero is accepted and takes the term out of the sum.
            if (*target < 0.0) {
                throw std::invalid_argument(std::string("\"regularisation\".") + name + " must not be negative");
            }
        }
    }
}

void read_objective(const json& settings, TuneParameters& parameters) {
    refuse_unknown_members(settings, "\"objective\"", {"kind", "trim"});
    if (settings.contains("kind")) {
        parameters.objective = named(settings["kind"], "\"objective\".kind", objective_names);
    }
    if (settings.contains("trim")) {
        parameters.trim = finite_number(settings["trim"], "\"objective\".trim");
        // A share of 0 leaves out no errors, while 1 would leave none to average. The value is
        // checked and stored for every kind of objective, not just for trimmed_mean.
        if (parameters.trim < 0.0 || parameters.trim >= 1.0) {
            throw std::invalid_argument("\"objective\".trim must be at least 0 and below 1");
        }
    }
}

void read_optimiser(const json& settings, TuneParameters& parameters) {
    refuse_unknown_members(settings, "\"optimiser\"", {"algorithm", "starts", "evaluations"});
    if (settings.contains("algorithm")) {
        const json& algorithm = settings["algorithm"];
        // rfind with position 0 matches only at the start of the string, which makes it a prefix
        // test. NLopt names such as "LD_LBFGS", which needs gradients, or the global "GN_DIRECT"
        // are refused. What follows the prefix is not checked here.
        if (!algorithm.is_string() || algorithm.get<std::string>().rfind("LN_", 0) != 0) {
            throw std::invalid_argument("\"optimiser\".algorithm must name an NLopt local derivative-free method "
                                        "(\"LN_...\"), not " + shown(algorithm));
        }
        parameters.algorithm = algorithm.get<std::string>();
    }
    if (settings.contains("starts")) {
        parameters.starts = count(settings["starts"], "\"optimiser\".starts", 1, 64);
    }
    if (settings.contains("evaluations")) {
        parameters.evaluations = count(settings["evaluations"], "\"optimiser\".evaluations", 1, 10000000);
    }
}

// A non-empty ascending list of numbers from `least` to `most`.
std::vector<double> candidate_list(const json& value, const std::string& where, double least, double most) {
    if (!value.is_array() || value.empty()) {
        throw std::invalid_argument(where + " must be a non-empty list of numbers");
    }
    std::vector<double> candidates;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const double candidate = finite_number(value[i], where + "[" + std::to_string(i) + "]");
        if (candidate < least || candidate > most) {
            throw std::invalid_argument(where + "[" + std::to_string(i) + "] must lie from " + shown(least) +
                                        " to " + shown(most));
        }
        // Repeated values are refused along with descending ones, so [1000, 1000] throws and no
        // candidate occurs twice. The first element has no predecessor, and back() must not be
        // called on an empty vector.
        if (!candidates.empty() && candidate <= candidates.back()) {
            throw std::invalid_argument(where + " must be strictly ascending");
        }
        candidates.push_back(candidate);
    }
    return candidates;
}

// Writes the same three member names that read_function accepts, so the two have to change
// together.
ordered_json function_json(const FittedFunction& function) {
    return {{"fit", name_of(function.fit, knot_fit_names)},
            {"bounds", {function.low, function.high}},
            {"start", function.start}};
}

}  // namespace

// Starts from the defaults of TuneParameters and overwrites what the object holds. Besides each
// value's own range, it checks rules that depend on defaults and overrides together, so those
// checks come after the reading. Any failure throws before a result is returned, so callers never
// get half-read settings.
TuneParameters tune_parameters_from(const json& settings) {
    refuse_unknown_members(settings, "the parameters",
                           {"sets", "sources", "knots", "ct_range", "weight", "spread", "offset", "regularisation",
                            "objective", "optimiser", "extend_mired", "lux_thresholds"});
    TuneParameters parameters;
    if (settings.contains("sets")) {
        read_sets(settings["sets"], parameters);
    }
    if (settings.contains("sources")) {
        parameters.sources = count(settings["sources"], "\"sources\"", 2, 256);
    }
    if (settings.contains("knots")) {
        parameters.knots = count(settings["knots"], "\"knots\"", 2, 64);
    }
    if (settings.contains("ct_range")) {
        std::tie(parameters.ct_low, parameters.ct_high) = number_pair(settings["ct_range"], "\"ct_range\"");
        // Mired is 1,000,000 divided by kelvin, so the default range of 2800 to 7700 K spans about
        // 357 down to 130 mired, and 0 K would have no mired value. Testing the low end is enough,
        // because number_pair has made sure that the high end lies above it.
        if (parameters.ct_low <= 0.0) {
            throw std::invalid_argument("\"ct_range\" must lie above 0 K");
        }
    }
    read_function(settings, "weight", parameters.weight);
    read_function(settings, "spread", parameters.spread);
    read_function(settings, "offset", parameters.offset);
    // Testing the lower bounds covers the whole range, since read_function keeps each start within
    // its bounds. A weight may go down to 0 but a spread may not, and an offset is free to be
    // negative.
    if (parameters.weight.low < 0.0 || parameters.spread.low <= 0.0) {
        throw std::invalid_argument("weights must not be negative and spreads must be above 0");
    }
    if (settings.contains("regularisation")) {
        read_regularisation(settings["regularisation"], parameters);
    }
    if (settings.contains("objective")) {
        read_objective(settings["objective"], parameters);
    }
    if (settings.contains("optimiser")) {
        read_optimiser(settings["optimiser"], parameters);
    }
    if (settings.contains("extend_mired")) {
        // Both ends are allowed: [0, 40, 80] passes and [0, 90] throws. Without the member the
        // list stays at its single default of 0, which adds no reach beyond the curve.
        parameters.extend_mired = candidate_list(settings["extend_mired"], "\"extend_mired\"", 0.0, max_extend_mired);
    }
    if (settings.contains("lux_thresholds")) {
        parameters.lux_thresholds = candidate_list(settings["lux_thresholds"], "\"lux_thresholds\"", 0.0, 1e9);
    }
    return parameters;
}

TuneParameters read_tune_parameters(const std::filesystem::path& file) {
    try {
        return tune_parameters_from(parse_json(read_text(file)));
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(file.string() + ": " + error.what());
    }
}

// Writes every setting, including those left at their default, so the result records the complete
// choice. Its member names must stay those that tune_parameters_from accepts, or it could not be
// read back as a parameter file.
ordered_json to_json(const TuneParameters& parameters) {
    // The order is fixed as indoor, then outdoor, whatever order the file used. With both flags
    // false the list would be empty, which read_sets refuses; settings that come from
    // tune_parameters_from always have at least one set.
    ordered_json sets = ordered_json::array();
    if (parameters.fit_indoor) {
        sets.push_back("indoor");
    }
    if (parameters.fit_outdoor) {
        sets.push_back("outdoor");
    }
    // The JSON library turns braces into an object only when each element is a pair that starts
    // with a string. That is why {ct_low, ct_high} becomes a list of two numbers while the lists
    // around it become objects.
    return {{"sets", sets},
            {"sources", parameters.sources},
            {"knots", parameters.knots},
            {"ct_range", {parameters.ct_low, parameters.ct_high}},
            {"weight", function_json(parameters.weight)},
            {"spread", function_json(parameters.spread)},
            {"offset", function_json(parameters.offset)},
            {"regularisation",
             {{"smoothness", parameters.smoothness},
              {"pull_to_start", parameters.pull_to_start},
              {"pull_to_shared", parameters.pull_to_shared}}},
            {"objective", {{"kind", name_of(parameters.objective, objective_names)}, {"trim", parameters.trim}}},
            {"optimiser",
             {{"algorithm", parameters.algorithm},
              {"starts", parameters.starts},
              {"evaluations", parameters.evaluations}}},
            {"extend_mired", parameters.extend_mired},
            {"lux_thresholds", parameters.lux_thresholds}};
}

}  // namespace host
