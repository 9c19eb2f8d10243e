// Reading the output lines of a run, in one pass, into what its scores need.
#include "score/output_lines_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <simdjson.h>

#include <nlohmann/json.hpp>

#include "base/text_lines.h"
#include "run/angular_error.h"
#include "run/colour_temperature.h"

namespace host {

namespace {

namespace ondemand = simdjson::ondemand;

// A meta value as group text: a string as it is, anything else as its JSON text.
std::string value_text(ondemand::value value) {
    // type() only looks at the value; the getters consume it, so each branch reads it once.
    switch (value.type()) {
    case ondemand::json_type::string:
        // The copy is needed because the string view points into the parser's buffer, which the
        // next line overwrites.
        return std::string(value.get_string().value());
    case ondemand::json_type::object: {
        ondemand::object object = value.get_object();
        // The raw text keeps the spacing of the line, so {"x":1} and {"x": 1} become two different
        // groups.
        return std::string(object.raw_json().value());
    }
    case ondemand::json_type::array: {
        ondemand::array array = value.get_array();
        return std::string(array.raw_json().value());
    }
    default:
        // The raw token may carry the white space that follows it, hence the trimming. Numbers are
        // not normalised: 1 and 1.0 are different texts, while the number 5 and the string "5"
        // give the same one.
        return std::string(trimmed(value.raw_json_token()));
    }
}

// Calls `read(key, value)` for each member of `object`, in order.
template <typename Read>
void for_each_member(ondemand::object object, Read read) {
    for (auto member : object) {
        // value() throws simdjson_error on malformed JSON, which read_scored_lines turns into an
        // error naming the line. The key is a view into the parser's buffer and lasts only until
        // the next line is parsed.
        read(member.unescaped_key().value(), member.value().value());
    }
}

// A value of the wrong shape counts as absent instead of raising an error: [0.4, 0.5], four
// numbers or a string all give an empty result.
std::optional<std::array<double, 3>> three_numbers(ondemand::value value) {
    if (value.type() != ondemand::json_type::array) {
        return std::nullopt;
    }
    std::array<double, 3> numbers{};
    std::size_t count = 0;
    for (auto element : value.get_array()) {
        ondemand::value number = element.value();
        // The count is tested before the element is stored, so a fourth element cannot be written
        // past the end of the array.
        if (count == 3 || number.type() != ondemand::json_type::number) {
            return std::nullopt;
        }
        numbers[count++] = number.get_double();
    }
    return count == 3 ? std::optional<std::array<double, 3>>(numbers) : std::nullopt;
}

// Colour components beyond this are no measurement: their squares would overflow the angle.
constexpr double largest_colour_component = 1e100;

// Six significant digits, for error messages only: -0.25 stays "-0.25" and 1e100 becomes "1e+100".
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Refuses a colour that cannot be one: a negative or absurdly large component, or black.
std::optional<std::array<double, 3>> colour_of(ondemand::value value, const char* what) {
    const std::optional<std::array<double, 3>> colour = three_numbers(value);
    // Only a well-formed triple is checked; an empty result is passed on, and the caller treats
    // the colour as missing.
    if (colour) {
        for (const double component : *colour) {
            // Written as a negated range so that NaN, for which every comparison is false, would
            // be refused too.
            if (!(component >= 0.0 && component <= largest_colour_component)) {
                throw std::invalid_argument(std::string(what) + " holds " + number_text(component) +
                                            ": not a colour component (0 to 1e100)");
            }
        }
        // No component is negative at this point, so the sum is zero only when all three are; [0,
        // 0, 0.1] passes.
        if ((*colour)[0] + (*colour)[1] + (*colour)[2] == 0.0) {
            throw std::invalid_argument(std::string(what) + " is black: no colour to measure against");
        }
    }
    return colour;
}

// Zero, negative and non-numeric values count as absent. The result must be above zero because it
// goes on to a conversion to mired, which divides by the temperature.
std::optional<double> positive_number(ondemand::value value) {
    if (value.type() != ondemand::json_type::number) {
        return std::nullopt;
    }
    const double number = value.get_double();
    return std::isfinite(number) && number > 0.0 ? std::optional<double>(number) : std::nullopt;
}

// Mired is a million divided by kelvin, so 5000 K against 4000 K is 200 against 250, a difference
// of 50. The order of the two arguments does not matter.
double mired_difference(double estimate_kelvin, double true_kelvin) {
    return std::fabs(mired_of_kelvin(estimate_kelvin) - mired_of_kelvin(true_kelvin));
}

// The members of one output line that the scores use.
struct LineMembers {
    // A separate flag, since cycle 0 is a valid number and cannot stand for a missing "cycle".
    bool cycle_line = false;
    std::size_t cycle = 0;
    std::optional<std::array<double, 3>> truth_rgb;
    std::optional<double> truth_kelvin;
    std::optional<std::array<double, 3>> camera_rgb;
    std::optional<double> camera_kelvin;
    bool measured = false;             // the port's angular error is a number
    double error_deg = 0.0;
    std::optional<double> estimate_kelvin;  // the port's "ct"
};

// Parses lines one at a time with one parser, so that its buffers are reused.
class LineParser {
public:
    // Keeps a reference to `reading`, which must outlive the parser, but copies the port, because
    // is_scored_port may fill in an empty one.
    explicit LineParser(const ScoreReading& reading) : reading_(reading), port_(reading.port) {}

    // Empty for a stage line. `line` must be followed by simdjson::SIMDJSON_PADDING readable bytes.
    std::optional<ScoredLine> parse(std::string_view line) {
        // simdjson reads past the end of the text in blocks, so the capacity given here includes
        // the padding the caller promised.
        ondemand::document document = parser_.iterate(simdjson::padded_string_view(line.data(), line.size(),
                                                                                  line.size() + simdjson::SIMDJSON_PADDING));
        LineMembers members;
        ScoredLine scored;
        // The entries still hold key views from the previous line, which are no longer valid once
        // iterate() has run, so they must go before anything reads them.
        temperatures_.clear();
        // One slot for each group key; a key the line lacks keeps its empty slot, so positions
        // stay aligned with group_keys.
        scored.group_values.assign(reading_.group_keys.size(), std::nullopt);
        for_each_member(document.get_object(), [&](std::string_view key, ondemand::value value) {
            read_member(key, value, members, scored);
        });
        // On-demand parsing stops at the closing brace without looking further, so this must
        // follow the walk over the whole object. A line such as {"cycle":1} x is refused here.
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
            throw std::invalid_argument("text after the line's object");
        }
        // Decided only after all members are read, as "cycle" may come last. The members of a
        // stage line have therefore been checked as well, and a bad colour in one is still an
        // error.
        if (!members.cycle_line) {
            return std::nullopt;
        }
        finish(members, scored);
        return scored;
    }

private:
    // Sends each known member to its reader; others are skipped by the iteration. Where an object
    // is expected, any other kind, null included, throws through the conversion to
    // ondemand::object.
    void read_member(std::string_view key, ondemand::value value, LineMembers& members, ScoredLine& scored) {
        if (key == "cycle") {
            members.cycle_line = true;
            // A negative or fractional cycle is not an unsigned integer and makes the conversion
            // throw.
            members.cycle = value.get_uint64();
        } else if (key == "truth") {
            read_truth(value.get_object(), members);
        } else if (key == "meta") {
            read_meta(value.get_object(), members, scored);
        } else if (key == "angular_error_deg") {
            read_angles(value.get_object(), members);
        } else if (key == "ct") {
            read_temperatures(value.get_object());
        }
    }

    static void read_truth(ondemand::object truth, LineMembers& members) {
        for_each_member(truth, [&](std::string_view key, ondemand::value value) {
            if (key == "rgb") {
                // The colour decides whether the line is labelled; the light below only adds a
                // temperature for the mired errors.
                members.truth_rgb = colour_of(value, "truth.rgb");
            } else if (key == "light" && value.type() == ondemand::json_type::string) {
                members.truth_kelvin = kelvin_of_light_name(std::string(value.get_string().value()));
            }
        });
    }

    void read_meta(ondemand::object meta, LineMembers& members, ScoredLine& scored) {
        for_each_member(meta, [&](std::string_view key, ondemand::value value) {
            if (key == "camera_rgb") {
                members.camera_rgb = colour_of(value, "meta.camera_rgb");
                return;
            }
            if (key == "camera_ct") {
                members.camera_kelvin = positive_number(value);
                return;
            }
            const auto group = std::find(reading_.group_keys.begin(), reading_.group_keys.end(), key);
            // Keys that are neither the scene nor a group key leave here without being converted
            // to text.
            if (key != "scene" && group == reading_.group_keys.end()) {
                return;
            }
            // The value can be consumed only once, while "scene" may also be a group key, so the
            // text is made once and serves both uses.
            std::string text = value_text(value);
            if (group != reading_.group_keys.end()) {
                // The position in group_keys is the slot: with keys "lens" and "site", the value
                // of "site" goes to slot 1. The text is copied here because the scene may still
                // take it below.
                scored.group_values[static_cast<std::size_t>(group - reading_.group_keys.begin())] = text;
            }
            if (key == "scene") {
                scored.scene = std::move(text);
            }
        });
    }

    // The port to score: the one asked for, else the first met, and then no other.
    bool is_scored_port(std::string_view port) {
        // The choice persists between lines: if the first line measures one port, a later line
        // that measures another is refused.
        if (port_.empty()) {
            port_ = std::string(port);
            return true;
        }
        if (port == port_) {
            return true;
        }
        // When a port was asked for, other ports are expected and passed over; without one, a
        // second port makes the score ambiguous.
        if (!reading_.port.empty()) {
            return false;
        }
        throw std::invalid_argument("estimates of several ports (\"" + port_ + "\", \"" + std::string(port) +
                                    "\"): choose one with --port");
    }

    void read_angles(ondemand::object angles, LineMembers& members) {
        for_each_member(angles, [&](std::string_view port, ondemand::value angle) {
            // The port test comes first on purpose of order: it also runs for an angle that is
            // null, so such a port can still become the scored one, or reveal that there are
            // several.
            if (is_scored_port(port) && angle.type() == ondemand::json_type::number) {
                members.measured = true;
                members.error_deg = angle.get_double();
                // NaN would fail this negated test as well, so what remains in error_deg is an
                // angle from 0 to 180.
                if (!(members.error_deg >= 0.0 && members.error_deg <= 180.0)) {
                    throw std::invalid_argument("angular_error_deg of \"" + std::string(port) + "\" is " +
                                                number_text(members.error_deg) + ": not an angle of 0 to 180 degrees");
                }
            }
        });
    }

    // Kept by port until the line is read, so that the order of the members does not matter.
    void read_temperatures(ondemand::object temperatures) {
        for_each_member(temperatures, [&](std::string_view port, ondemand::value temperature) {
            // Stays empty when "kelvin" is missing or not a positive number; the port is recorded
            // all the same.
            std::optional<double> kelvin;
            for_each_member(temperature.get_object(), [&](std::string_view key, ondemand::value value) {
                if (key == "kelvin") {
                    kelvin = positive_number(value);
                }
            });
            // Stores a view of the port name, not a copy; it is valid until parse() starts on the
            // next line. Temperatures do not take part in choosing the port, which is left to the
            // angular errors.
            temperatures_.emplace_back(port, kelvin);
        });
    }

    // Call it only after the whole line is read: "ct" may precede "angular_error_deg", and until
    // then port_ may not be known.
    std::optional<double> estimate_kelvin() const {
        for (const auto& [port, kelvin] : temperatures_) {
            if (port == port_) {
                return kelvin;
            }
        }
        return std::nullopt;
    }

    // Combines the collected members once their order no longer matters. Without a true colour the
    // line keeps only its cycle, scene and group values, and no error is set.
    void finish(LineMembers& members, ScoredLine& scored) const {
        members.estimate_kelvin = estimate_kelvin();
        scored.cycle = members.cycle;
        scored.labelled = members.truth_rgb.has_value();
        if (!scored.labelled) {
            return;
        }
        if (members.measured) {
            scored.error_deg = members.error_deg;
            // The mired error needs a measured angle as well as both temperatures, so an estimate
            // without an angle gets neither error.
            if (members.estimate_kelvin && members.truth_kelvin) {
                scored.error_mired = mired_difference(*members.estimate_kelvin, *members.truth_kelvin);
            }
        }
        // The camera's own errors do not depend on the estimate: they are set even on a line where
        // the port measured nothing.
        if (members.camera_rgb) {
            scored.baseline_deg = colour_angle_deg(*members.camera_rgb, *members.truth_rgb);
        }
        if (members.camera_kelvin && members.truth_kelvin) {
            scored.baseline_mired = mired_difference(*members.camera_kelvin, *members.truth_kelvin);
        }
    }

    const ScoreReading& reading_;
    // Empty until a port is chosen, then unchanged for the life of the parser.
    std::string port_;
    std::vector<std::pair<std::string_view, std::optional<double>>> temperatures_;  // of the line being read
    // Its buffers back the string views in temperatures_, so parsing another document invalidates
    // them.
    ondemand::parser parser_;
};

}  // namespace

std::vector<ScoredLine> read_scored_lines(std::istream& in, const std::string& name, const ScoreReading& reading) {
    std::vector<ScoredLine> lines;
    // One parser serves the whole input, which makes the choice of port hold for all its lines.
    LineParser parser(reading);
    for_each_text_line(in, name, simdjson::SIMDJSON_PADDING, [&](std::string_view line, std::size_t line_number) {
        // Puts the place before the message, as in "run.jsonl:12: truth.rgb is black: no colour to
        // measure against".
        const auto refuse = [&](const char* what) {
            throw std::runtime_error(name + ":" + std::to_string(line_number) + ": " + what);
        };
        // The first bad line ends the reading and the lines gathered so far are dropped. Both
        // exception types are caught because simdjson_error does not derive from
        // std::invalid_argument.
        try {
            if (auto scored = parser.parse(line)) {
                lines.push_back(std::move(*scored));
            }
        } catch (const simdjson::simdjson_error& error) {
            refuse(error.what());
        } catch (const std::invalid_argument& error) {
            refuse(error.what());
        }
    });
    return lines;
}

std::vector<ScoredLine> read_scored_lines_file(const std::string& path, const ScoreReading& reading) {
    std::ifstream in = open_lines_file(path, "cannot open");
    // The path doubles as the name shown in error messages.
    return read_scored_lines(in, path, reading);
}

}  // namespace host
