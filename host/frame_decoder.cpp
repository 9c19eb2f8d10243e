// Decoding of one frame line into what its cycle does, checked against the pipeline's ports.
#include "frame_decoder.h"

#include <cmath>
#include <stdexcept>

#include "json_input.h"
#include "json_numbers.h"
#include "pipeline_file.h"
#include "port_value_codec.h"
#include "score/light_source_locus.h"

namespace host {

namespace {

using nlohmann::json;

// Turns one line of JSON into a Frame, checking each member against the pipeline before anything
// is handed back. decode_frame parses the line and passes each member to its reader. The readers
// report bad input as std::invalid_argument with the member's name in the text, and the first
// fault ends the decoding, so no half-filled Frame is returned.
const json& object_member(const json& frame, const char* member) {
    const json& value = frame.at(member);
    if (!value.is_object()) {
        throw std::invalid_argument(std::string("\"") + member + "\": expected an object, got " + shown(value));
    }
    return value;
}

// Accepts 0 up to and including max_sleep_ms. The range error is thrown inside the try on purpose:
// the handler puts the member's name before it just as it does for a value that is no fitting
// integer.
int read_sleep(const json& value) {
    try {
        const std::int32_t sleep_ms = integer_from_json<std::int32_t>(value);
        if (sleep_ms < 0 || sleep_ms > max_sleep_ms) {
            throw std::invalid_argument("expected a number of milliseconds, 0 or more and at most " +
                                        std::to_string(max_sleep_ms) + ", got " + shown(value));
        }
        return sleep_ms;
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(std::string("\"sleep_ms\": ") + error.what());
    }
}

std::vector<FrameReconfiguration> read_reconfigure(const json& entries, const Lumenta::Pipeline& pipeline) {
    // A first pass over the entries themselves, because the second one goes by the pipeline's
    // block names and would silently pass over an entry for an unknown block.
    for (const auto& entry : entries.items()) {
        if (pipeline.find_block(entry.key()) == nullptr) {
            throw std::invalid_argument("\"reconfigure\": there is no block named \"" + entry.key() + "\"");
        }
        if (!entry.value().is_object()) {
            throw std::invalid_argument("\"reconfigure\" of \"" + entry.key() +
                                        "\": expected a configuration object, got " + shown(entry.value()));
        }
    }
    std::vector<FrameReconfiguration> reconfigure;
    // Following the pipeline gives the reconfigurations in its block order, whatever the order in
    // the frame.
    for (const auto& name : pipeline.block_names()) {
        const auto found = entries.find(name);
        if (found != entries.end()) {
            // A copy, as the frame is const while this configuration is moved on. The locus has to
            // be taken from it before that move.
            json config = *found;
            try {
                ColourTemperatureLocus locus = take_light_source_locus(config);
                reconfigure.push_back({name, Lumenta::BlockConfiguration(std::move(config)), std::move(locus)});
            } catch (const std::invalid_argument& error) {
                throw std::invalid_argument("\"reconfigure\" of \"" + name + "\": " + error.what());
            }
        }
    }
    return reconfigure;
}

std::vector<FrameDelivery> read_in(const json& entries, const Lumenta::Pipeline& pipeline) {
    std::vector<FrameDelivery> in;
    for (const auto& entry : entries.items()) {
        const std::string where = "\"in\" of \"" + entry.key() + "\"";
        // Covers the splitting of the reference, the port lookup and the decoding, so an
        // invalid_argument from any of them names the entry at fault.
        try {
            const auto [block, port] = split_port_reference(entry.key());
            const Lumenta::Datatype& type = pipeline.inport(block, port).get_datatype();
            in.push_back({block, port, type, decode_port_value(type, entry.value())});
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(where + ": " + error.what());
        }
    }
    return in;
}

std::array<double, 3> read_rgb(const json& rgb) {
    if (rgb.is_array() && rgb.size() == 3) {
        std::array<double, 3> values{};
        // Once false, `valid` stays false, and the short circuit keeps get<double> away from
        // anything that is no number. For [1, "x", 2] the second element clears it and the third
        // is not read.
        bool valid = true;
        for (std::size_t i = 0; i < 3; ++i) {
            valid = valid && rgb[i].is_number() && rgb[i].get<double>() >= 0.0;
            values[i] = valid ? rgb[i].get<double>() : 0.0;
        }
        // At least one channel must be above 0: [0, 0.5, 0] passes, while [0, 0, 0] has no
        // direction to compare a colour with and is refused.
        if (valid && (values[0] > 0.0 || values[1] > 0.0 || values[2] > 0.0)) {
            return values;
        }
    }
    throw std::invalid_argument("\"truth\": expected \"rgb\" to be three numbers, 0 or more and not all 0, got " +
                                shown(rgb));
}

// A frame is one line of its file, so the parser's "line 1" would only mislead; the column
// locates the fault.
json parse_frame_line(const std::string& line) {
    try {
        return parse_json(line);
    } catch (const std::invalid_argument& error) {
        std::string text = error.what();
        const std::string within_line = "at line 1, column ";
        const auto found = text.find(within_line);
        if (found != std::string::npos) {
            text.replace(found, within_line.size(), "at column ");
        }
        throw std::invalid_argument(text);
    }
}

}  // namespace

// Goes through the members that are present, so an absent one leaves its field of Frame at the
// default, and an empty object is a valid frame.
Frame decode_frame(const std::string& line, const Lumenta::Pipeline& pipeline) {
    const json frame = parse_frame_line(line);
    if (!frame.is_object()) {
        throw std::invalid_argument("expected an object, got " + shown(frame));
    }
    Frame decoded;
    for (const auto& member : frame.items()) {
        const std::string& key = member.key();
        if (key == "sleep_ms") {
            decoded.sleep_ms = read_sleep(member.value());
        } else if (key == "reconfigure") {
            decoded.reconfigure = read_reconfigure(object_member(frame, "reconfigure"), pipeline);
        } else if (key == "in") {
            decoded.in = read_in(object_member(frame, "in"), pipeline);
        } else if (key == "truth") {
            const json& truth = object_member(frame, "truth");
            // The whole object is kept even without "rgb"; truth_rgb is set only when that key is
            // there and valid.
            decoded.truth = truth;
            if (truth.contains("rgb")) {
                decoded.truth_rgb = read_rgb(truth["rgb"]);
            }
        } else if (key == "meta") {
            decoded.meta = object_member(frame, "meta");
        } else {
            // An unknown member is an error rather than ignored, so a misspelt key cannot quietly
            // lose its effect.
            throw std::invalid_argument("unknown member \"" + key +
                                        "\" (expected: in, meta, reconfigure, sleep_ms, truth)");
        }
    }
    return decoded;
}

}  // namespace host
