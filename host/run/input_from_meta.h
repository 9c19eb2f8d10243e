// The option --input-from-meta PORT=KEY of run and tune: an in-port fed from the lines' meta.
#pragma once

#include <string>

namespace host {

struct InputFromMeta {
    std::string port;  // "block.port"
    std::string key;   // of the line's "meta"
};

// Parses "PORT=KEY" (split at the first "="). Throws std::invalid_argument when either part
// is empty or PORT is not "block.port".
InputFromMeta parse_input_from_meta(const std::string& text);

// The same for the value of the option --input-from-meta: wrong usage (UsageError) when it
// is refused.
InputFromMeta input_from_meta_of(const std::string& text);

}  // namespace host
