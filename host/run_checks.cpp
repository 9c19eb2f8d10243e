// What a run is given but no block uses: configuration keys a block never read and unknown values of documented string in-ports.
#include "run_checks.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "documented_values.h"
#include "lumenta/well_known_types.h"
#include "unused_keys.h"

namespace host {

namespace {

// Reports configuration and input values that a run accepts but that have no effect or no
// documented meaning. The constructor maps block names to types, because deliveries name a block
// while documented values are kept per type. check_keys turns unread keys into warnings or errors,
// and check_values compares delivered strings with the documented lists. Both report through the
// shared RunMessages, which must outlive this object.
std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const auto& value : values) {
        text += (text.empty() ? "" : ", ") + value;
    }
    return text;
}

}  // namespace

RunChecks::RunChecks(const PipelineLayout& layout, bool strict, RunMessages& messages)
    : strict_(strict), messages_(messages), string_type_(Lumenta::DatatypeOf<std::string>::value) {
    for (const auto& block : layout.blocks) {
        block_types_[block.name] = block.type;
    }
}

// When strict, the returned text lacks the location, while the reported one starts with `where`.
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

void RunChecks::check_values(const Frame& frame, const FrameSource& frames) {
    for (const auto& delivery : frame.in) {
        const auto type = block_types_.find(delivery.block);
        const DocumentedValues* documented =
            type == block_types_.end() ? nullptr : documented_values(type->second, delivery.port);
        // The type test also guards the cast below: the untyped value may be read as a string only
        // when the delivery's datatype says so.
        if (documented == nullptr || !(delivery.type == string_type_)) {
            continue;
        }
        const auto& value = *static_cast<const std::string*>(delivery.value.get());
        if (std::find(documented->values.begin(), documented->values.end(), value) != documented->values.end()) {
            continue;
        }
        const std::string port = delivery.block + "." + delivery.port;
        // emplace reports true only for a new pair, so a value repeated on each frame warns once,
        // while another wrong value on that port warns again.
        if (warned_values_.emplace(port, value).second) {
            messages_.warning(frames.location() + ": " + port + ": " + shown(nlohmann::json(value)) +
                              " is not one of its values (" + joined(documented->values) + "); " +
                              documented->otherwise);
        }
    }
}

}  // namespace host
