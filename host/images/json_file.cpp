// Reading a small JSON file that holds one object.
#include "images/json_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/input_file.h"
#include "json_input.h"

namespace host::images {

// Reads a whole file as text, parses it and hands back the value only when its top level is an
// object, so a caller can look up members at once. A parse error is thrown again as
// std::runtime_error with the file's name in front, because the parser is given only the text.
nlohmann::json read_json_object(const std::string& file, const std::string& what) {
    base::refuse_irregular_input(file);
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error(file + ": cannot be opened");
    }
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json value;
    try {
        value = parse_json(text.str());
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(file + ": not JSON: " + error.what());
    }
    if (!value.is_object()) {
        throw std::runtime_error(file + ": not a JSON object of " + what);
    }
    return value;
}

}  // namespace host::images
