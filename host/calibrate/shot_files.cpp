// The shots calibrate reads: labelled frame lines, or CSV rows of ct, r_over_g and b_over_g.
#include "calibrate/shot_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/file_kind.h"
#include "base/input_file.h"
#include "base/json_input.h"
#include "run/colour_temperature.h"
#include "run/frame_source.h"

namespace host::calibrate {

namespace {

// Reads white-point shots from a CSV table or from frame lines and checks them on the way in.
// read_shots chooses the reader by the input's name, and both readers yield the same Shot: kelvin,
// R/G, B/G and the place it was read from. That place also starts the error messages about a line.
// The first bad line ends the read with an exception, so a caller never gets part of a list.
bool positive(double value) { return std::isfinite(value) && value > 0.0; }

double light_kelvin(double kelvin, const std::string& where) {
    // Both limits are allowed; the negated form also refuses NaN.
    if (!(kelvin >= lowest_light_kelvin && kelvin <= highest_light_kelvin)) {
        throw std::runtime_error(where + ": " + shown(kelvin) + " K is no light's colour temperature (" +
                                 std::to_string(std::lround(lowest_light_kelvin)) + " K to " +
                                 std::to_string(std::lround(highest_light_kelvin)) + " K)");
    }
    return kelvin;
}

bool is_csv(const std::string& input) {
    // A name shorter than four characters, such as "-", has no extension here and so counts as
    // frame lines. Case does not matter: "shots.CSV" is a CSV file.
    std::string extension = input.size() >= 4 ? input.substr(input.size() - 4) : "";
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".csv";
}

// The colour temperature a meta value gives: a number of kelvin or a light's name.
std::optional<double> kelvin_of(const nlohmann::json& value) {
    // A number that is zero, negative or not finite falls through to nullopt, which the caller
    // reports like a missing key.
    if (value.is_number() && positive(value.get<double>())) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return kelvin_of_light_name(value.get<std::string>());
    }
    return std::nullopt;
}

// `line` must be an object with a "truth", which shots_of_frame_lines checks first: operator[] on
// a const json must not be given a missing key.
Shot shot_of_line(const nlohmann::json& line, const std::string& ct_key, const std::string& where) {
    // The other branch is a temporary, so the conditional yields a copy, which this reference
    // keeps alive. A missing "rgb" becomes null and fails the array test below.
    const nlohmann::json& rgb = line["truth"].is_object() && line["truth"].contains("rgb") ? line["truth"]["rgb"]
                                                                                         : nlohmann::json();
    if (!rgb.is_array() || rgb.size() != 3 ||
        !std::all_of(rgb.begin(), rgb.end(), [](const nlohmann::json& v) { return v.is_number() && positive(v.get<double>()); })) {
        throw std::runtime_error(where + ": the truth needs \"rgb\": three numbers above 0, [R/G, 1, B/G]");
    }
    const nlohmann::json* meta = line.contains("meta") && line["meta"].is_object() ? &line["meta"] : nullptr;
    const std::optional<double> kelvin = meta != nullptr && meta->contains(ct_key) ? kelvin_of((*meta)[ct_key])
                                                                                    : std::nullopt;
    if (!kelvin) {
        throw std::runtime_error(where + ": meta." + ct_key +
                                 " must give the light's colour temperature (kelvin, or a name such as \"5000K\")");
    }
    // Dividing by green accepts triples of any scale: [1.0, 2.0, 1.2] gives R/G 0.5 and B/G 0.6.
    // Green was checked to be above 0.
    const double green = rgb[1].get<double>();
    return {light_kelvin(*kelvin, where), rgb[0].get<double>() / green, rgb[2].get<double>() / green, where};
}

std::vector<Shot> shots_of_frame_lines(const std::string& input, const std::string& ct_key) {
    base::refuse_wrong_kind(input, base::FileKind::frames, "calibrate");
    const auto frames = open_frames_file(input);
    std::vector<Shot> shots;
    std::string text;
    while (frames->next(text)) {
        nlohmann::json line;
        try {
            line = parse_json(text);
        } catch (const std::invalid_argument& error) {
            // Rethrown with the location added, and as the runtime_error that read_shots promises.
            throw std::runtime_error(frames->location() + ": " + error.what());
        }
        // Lines without a truth are passed over, but one with a malformed truth is an error, not a
        // skip.
        if (line.is_object() && line.contains("truth")) {
            shots.push_back(shot_of_line(line, ct_key, frames->location()));
        }
    }
    return shots;
}

std::vector<std::string> cells_of(const std::string& row) {
    // Starting with one empty cell makes n commas give n + 1 cells, so "a,,b" has an empty middle
    // cell and an empty row has one empty cell. Whitespace is dropped throughout, including the
    // carriage return of a CRLF line.
    std::vector<std::string> cells(1);
    for (const char c : row) {
        if (c == ',') {
            cells.emplace_back();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            cells.back() += c;
        }
    }
    return cells;
}

double number_in(const std::string& cell, const std::string& where) {
    std::size_t used = 0;
    try {
        const double value = std::stod(cell, &used);
        // stod stops at the first character it can't use, so "0.5x" uses 3 of 4 characters and is
        // refused. Its own exceptions, for an empty cell or a value out of range, are logic_errors
        // and end in the same message.
        if (used == cell.size() && positive(value)) {
            return value;
        }
    } catch (const std::logic_error&) {
    }
    throw std::runtime_error(where + ": expected a number above 0, got \"" + cell + "\"");
}

std::vector<Shot> shots_of_csv(const std::string& input) {
    base::refuse_irregular_input(input);
    std::ifstream in(input);
    if (!in) {
        throw std::runtime_error(input + ": cannot be opened");
    }
    std::string row;
    // An empty file leaves `row` empty, so the column search below refuses it.
    std::getline(in, row);
    const std::vector<std::string> header = cells_of(row);
    std::size_t columns[3];
    const char* names[3] = {"ct", "r_over_g", "b_over_g"};
    for (int k = 0; k < 3; ++k) {
        const auto found = std::find(header.begin(), header.end(), names[k]);
        if (found == header.end()) {
            throw std::runtime_error(input + ": the header row needs the columns ct, r_over_g and b_over_g");
        }
        columns[k] = static_cast<std::size_t>(found - header.begin());
    }
    std::vector<Shot> shots;
    for (std::size_t number = 2; std::getline(in, row); ++number) {
        const std::vector<std::string> cells = cells_of(row);
        if (cells.size() == 1 && cells[0].empty()) {
            continue;
        }
        const std::string where = input + ":" + std::to_string(number);
        // Equal counts also guarantee that each index in `columns`, taken from the header, exists
        // in this row.
        if (cells.size() != header.size()) {
            throw std::runtime_error(where + ": " + std::to_string(cells.size()) + " cells, the header has " +
                                     std::to_string(header.size()));
        }
        double values[3];
        for (int k = 0; k < 3; ++k) {
            values[k] = number_in(cells[columns[k]], where + ", column " + names[k]);
        }
        shots.push_back({light_kelvin(values[0], where), values[1], values[2], where});
    }
    return shots;
}

}  // namespace

std::vector<Shot> read_shots(const std::string& input, const std::string& ct_key) {
    std::vector<Shot> shots = is_csv(input) ? shots_of_csv(input) : shots_of_frame_lines(input, ct_key);
    if (shots.empty()) {
        throw std::runtime_error(input + (is_csv(input) ? ": no shot (no row after the header)"
                                                        : ": no shot (no line with a \"truth\")"));
    }
    return shots;
}

}  // namespace host::calibrate
