// The option --input-from-meta PORT=KEY of run and tune: an in-port fed from the lines' meta.
#include "run/input_from_meta.h"

#include <stdexcept>

#include "base/usage_error.h"

namespace host {

InputFromMeta parse_input_from_meta(const std::string& text) {
    const auto equals = text.find('=');
    const std::string port = text.substr(0, equals);
    const auto dot = port.find('.');
    if (equals == std::string::npos || equals + 1 == text.size() || dot == std::string::npos || dot == 0 ||
        dot + 1 == port.size()) {
        throw std::invalid_argument("--input-from-meta expects PORT=KEY with PORT as block.port, got \"" + text + "\"");
    }
    return {port, text.substr(equals + 1)};
}

InputFromMeta input_from_meta_of(const std::string& text) {
    try {
        return parse_input_from_meta(text);
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
}

}  // namespace host
