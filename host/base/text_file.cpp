// The whole text of a file, read in one go.
#include "base/text_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/input_file.h"

namespace host {

std::string read_text(const std::filesystem::path& file) {
    try {
        base::refuse_irregular_input(file.string());
    } catch (const std::runtime_error& error) {
        // The callers name the file themselves: only what it is.
        throw std::invalid_argument(std::string(error.what()).substr(file.string().size() + 2));
    }
    std::ifstream in(file);
    if (!in.is_open() || std::filesystem::is_directory(file)) {
        throw std::invalid_argument("cannot open the file");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw std::invalid_argument("cannot read the file");
    }
    return text.str();
}

}  // namespace host
