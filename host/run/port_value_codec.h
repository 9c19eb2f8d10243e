// JSON forms of the values that cross ports, by data type; the same in frames and outputs.
#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "lumenta/datatype.h"

namespace host {

// True when values of `type` have a JSON form (the port data types of the plug-in).
bool has_json_form(const Lumenta::Datatype& type);

// Builds a value of `type` from its JSON form. Throws std::invalid_argument saying what was
// expected and where inside the value (member names, element indices).
std::shared_ptr<const void> decode_port_value(const Lumenta::Datatype& type, const nlohmann::json& value);

// The JSON form of `value`, which must point to a value of `type`; null for a type without
// a JSON form.
nlohmann::ordered_json encode_port_value(const Lumenta::Datatype& type, const void* value);

}  // namespace host
