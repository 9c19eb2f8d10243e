// Reading the members of a frame line from their JSON values, for both frame decoders.
#include "run/frame_members.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "run/json_numbers.h"
#include "run/light_source_locus.h"
#include "run/pipeline_file.h"
#include "run/port_value_codec.h"

namespace host {

namespace {

using nlohmann::json;

// Reads a frame line's members one at a time into a shared Frame, with the key choosing the
// reader. Each reader checks the shape of its JSON before using it and throws
// std::invalid_argument on the first fault. Inner faults are caught on the way out and thrown
// again with the member, block or port in front, so the final message leads from the outside in.
// Deliveries also have an entry point of their own, used for single entries of "in".
const json& object_member(const json& value, const char* member) {
    if (!value.is_object()) {
        throw std::invalid_argument(std::string("\"") + member + "\": expected an object, got " + shown(value));
    }
    return value;
}

int read_sleep(const json& value) {
    try {
        const std::int32_t sleep_ms = integer_from_json<std::int32_t>(value);
        // Both ends are allowed: 0 and 60000 pass, -1 and 60001 are refused. The throw lands in
        // the catch below, which puts the member's name in front.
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
    // Names and shapes are checked in a pass of their own, because the loop below looks up only
    // names the pipeline has and would silently skip an unknown one.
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
    // Walking the pipeline's names, not the entries, gives the result pipeline order whatever
    // order the line uses.
    for (const auto& name : pipeline.block_names()) {
        const auto found = entries.find(name);
        if (found != entries.end()) {
            // A copy, since the entries are const and taking the locus changes the configuration.
            // The locus has to be taken before the configuration is moved into the block's own
            // form.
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
        in.push_back(read_delivery(entry.key(), entry.value(), pipeline));
    }
    return in;
}

std::array<double, 3> read_rgb(const json& rgb) {
    if (rgb.is_array() && rgb.size() == 3) {
        std::array<double, 3> values{};
        bool valid = true;
        for (std::size_t i = 0; i < 3; ++i) {
            // Once one element fails, valid stays false and the short circuit keeps get from
            // running on a non-number. With [0.4, "x", 1] the second element clears it, the third
            // is not read, and the array is refused below.
            valid = valid && rgb[i].is_number() && rgb[i].get<double>() >= 0.0;
            values[i] = valid ? rgb[i].get<double>() : 0.0;
        }
        // At least one component must be positive: [0, 1, 0] passes, [0, 0, 0] is refused.
        if (valid && (values[0] > 0.0 || values[1] > 0.0 || values[2] > 0.0)) {
            return values;
        }
    }
    throw std::invalid_argument("\"truth\": expected \"rgb\" to be three numbers, 0 or more and not all 0, got " +
                                shown(rgb));
}

}  // namespace

FrameDelivery read_delivery(const std::string& key, const json& value, const Lumenta::Pipeline& pipeline) {
    try {
        const auto [block, port] = split_port_reference(key);
        // The port has to be found first, as its data type decides how the value is decoded. An
        // error from the split, the lookup or the decoding gets the entry's key in front.
        const Lumenta::Datatype& type = pipeline.inport(block, port).get_datatype();
        return {block, port, type, decode_port_value(type, value)};
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument("\"in\" of \"" + key + "\": " + error.what());
    }
}

void read_frame_member(const std::string& key, const json& value, const Lumenta::Pipeline& pipeline, Frame& frame) {
    if (key == "sleep_ms") {
        frame.sleep_ms = read_sleep(value);
    } else if (key == "reconfigure") {
        frame.reconfigure = read_reconfigure(object_member(value, "reconfigure"), pipeline);
    } else if (key == "in") {
        frame.in = read_in(object_member(value, "in"), pipeline);
    } else if (key == "truth") {
        frame.truth = object_member(value, "truth");
        // Indexing a const JSON object with a missing key is undefined, so the optional "rgb" is
        // tested for first; object_member has already ensured that the value is an object.
        if (value.contains("rgb")) {
            frame.truth_rgb = read_rgb(value["rgb"]);
        }
    } else if (key == "meta") {
        frame.meta = object_member(value, "meta");
    } else {
        throw std::invalid_argument("unknown member \"" + key + "\" (expected: in, meta, reconfigure, sleep_ms, truth)");
    }
}

}  // namespace host
