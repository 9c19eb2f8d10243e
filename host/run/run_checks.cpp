// What a run is given but no block uses: configuration keys a block never read and unknown values of documented string in-ports.
#include "run/run_checks.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "lumenta/well_known_types.h"
#include "run/documented_values.h"
#include "run/unused_keys.h"

namespace host {

namespace {

// The separator goes in only once `text` holds something, so {"auto", "cloudy"} gives "auto,
// cloudy" and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const auto& value : values) {
        text += (text.empty() ? "" : ", ") + value;
    }
    return text;
}

}  // namespace

// Assignment through operator[] means that a block name occurring twice keeps the type of its
// later entry.
std::map<std::string, std::string> block_types_of(const PipelineLayout& layout) {
    std::map<std::string, std::string> types;
    for (const auto& block : layout.blocks) {
        types[block.name] = block.type;
    }
    return types;
}

std::vector<UnknownValue> unknown_values(const Frame& frame, const std::map<std::string, std::string>& block_types) {
    // Static, so the datatype is built on the first call and reused for every later frame.
    static const Lumenta::Datatype string_type(Lumenta::DatatypeOf<std::string>::value);
    std::vector<UnknownValue> unknown;
    for (const auto& delivery : frame.in) {
        const auto type = block_types.find(delivery.block);
        const DocumentedValues* documented =
            type == block_types.end() ? nullptr : documented_values(type->second, delivery.port);
        // Besides skipping undocumented ports, this is what makes the cast below valid: only a
        // delivery typed as std::string may be read through its untyped pointer.
        if (documented == nullptr || !(delivery.type == string_type)) {
            continue;
        }
        const auto& value = *static_cast<const std::string*>(delivery.value.get());
        if (std::find(documented->values.begin(), documented->values.end(), value) == documented->values.end()) {
            const std::string port = delivery.block + "." + delivery.port;
            // `port` and `value` are stored beside the text because check_values uses that pair to
            // recognise repeats.
            unknown.push_back({port, value,
                               port + ": " + shown(nlohmann::json(value)) + " is not one of its values (" +
                                   joined(documented->values) + "); " + documented->otherwise});
        }
    }
    return unknown;
}

// The block types are copied out of `layout`, which is not kept; `messages` is held by reference
// and must outlive this object.
RunChecks::RunChecks(const PipelineLayout& layout, bool strict, RunMessages& messages)
    : strict_(strict), messages_(messages), block_types_(block_types_of(layout)) {}

// The returned texts leave out `where`, which goes only into the printed message; build_pipeline
// and run_cycle record them under the block's name.
std::vector<std::string> RunChecks::check_keys(const std::string& block, const Lumenta::BlockConfiguration& given,
                                               const std::string& where) {
    std::vector<std::string> errors;
    for (const auto& message : unused_key_messages(block, given)) {
        if (strict_) {
            errors.push_back(message);
            messages_.error(where + ": " + message);
        } else {
            messages_.warning(where + ": " + message);
        }
    }
    return errors;
}

std::vector<std::string> RunChecks::check_values(const Frame& frame, const FrameSource& frames) {
    std::vector<std::string> errors;
    for (const UnknownValue& unknown : unknown_values(frame, block_types_)) {
        // emplace reports false for a pair already in the set, so a bad value repeated over 100
        // frames is reported at the first one only, and with `strict` adds one error, not 100. A
        // second bad value on the same port is a new pair and is reported too.
        if (!warned_values_.emplace(unknown.port, unknown.value).second) {
            continue;
        }
        if (strict_) {
            errors.push_back(unknown.message);
            messages_.error(frames.location() + ": " + unknown.message);
        } else {
            messages_.warning(frames.location() + ": " + unknown.message);
        }
    }
    return errors;
}

}  // namespace host
