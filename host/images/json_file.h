// Reading a small JSON file that holds one object.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace host::images {

// The object in `file`; throws std::runtime_error naming the file when it cannot be read, is
// not JSON (within the host's nesting limit) or is not an object (`what` says of what).
nlohmann::json read_json_object(const std::string& file, const std::string& what);

}  // namespace host::images
