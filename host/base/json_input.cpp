// Parsing of the JSON texts the host reads, with a nesting limit, and JSON values as messages show them.
#include "base/json_input.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace host {

namespace {

// Longer values are cut, so that a message stays one readable line.
constexpr std::size_t max_shown_length = 60;

// The parser would take a NUL byte for the end of the text and ignore the rest, so one is
// refused wherever it is: JSON text holds none, not even inside a string.
void refuse_nul_byte(const std::string& text) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string::npos) {
        return;
    }
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < nul; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    throw std::invalid_argument("parse error at line " + std::to_string(line) + ", column " +
                                std::to_string(nul - line_start + 1) + ": a NUL byte, which JSON text may not hold");
}

}  // namespace

nlohmann::json parse_json(const std::string& text) {
    refuse_nul_byte(text);
    const auto limit_depth = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > max_json_depth) {
            throw std::invalid_argument("nested deeper than " + std::to_string(max_json_depth) + " levels");
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text, limit_depth);
    } catch (const nlohmann::json::exception& error) {
        // A syntax error, or a number beyond the range of a double. Drop the library's
        // "[json.exception.kind.N] " tag; the rest names the position or the number.
        const std::string text_of_error = error.what();
        const auto tag_end = text_of_error.find("] ");
        throw std::invalid_argument(tag_end == std::string::npos ? text_of_error : text_of_error.substr(tag_end + 2));
    }
}

std::string shown(const nlohmann::json& value) {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > max_shown_length) {
        text.resize(max_shown_length - 3);
        text += "...";
    }
    return text;
}

}  // namespace host
