// Line-by-line output of a run: JSON output lines and recorded frame lines.
#include "output_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

using nlohmann::ordered_json;

std::string dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The library's own float output is not always the shortest, so numbers are written here:
// the fewest significant digits that read back to the same double, in plain notation for
// decimal exponents from -4 to 15 and in exponent notation beyond.
std::string shortest_text(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    constexpr int max_digits = 17;
    char text[48];
    int digits = 1;
    for (; digits <= max_digits; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    if (exponent >= -4 && exponent <= 15) {
        std::snprintf(text, sizeof text, "%.*f", std::max(digits - 1 - exponent, 0), value);
    }
    std::string number = text;
    // Keep the number a floating-point one for readers that tell the kinds apart.
    if (number.find_first_of(".e") == std::string::npos) {
        number += ".0";
    }
    return number;
}

void append_text(std::string& out, const ordered_json& value) {
    switch (value.type()) {
    case ordered_json::value_t::object: {
        out += '{';
        const char* separator = "";
        for (const auto& member : value.items()) {
            out += separator;
            out += dumped(ordered_json(member.key()));
            out += ':';
            append_text(out, member.value());
            separator = ",";
        }
        out += '}';
        break;
    }
    case ordered_json::value_t::array: {
        out += '[';
        const char* separator = "";
        for (const auto& element : value) {
            out += separator;
            append_text(out, element);
            separator = ",";
        }
        out += ']';
        break;
    }
    case ordered_json::value_t::number_float:
        out += shortest_text(value.get<double>());
        break;
    default:
        out += dumped(value);
    }
}

}  // namespace

std::string json_line_text(const ordered_json& value) {
    std::string text;
    append_text(text, value);
    return text;
}

void OutputWriter::write(const nlohmann::ordered_json& line) {
    write_text(json_line_text(line));
}

void OutputWriter::write_text(const std::string& line) {
    if (closed_ || file_.write(line + '\n')) {
        return;
    }
    if (file_.kind() != base::OutputKind::replaced && errno == EPIPE) {
        closed_ = true;
        return;
    }
    throw std::runtime_error("cannot write to " + file_.name() + ": " + std::strerror(errno));
}

void OutputWriter::finish() { file_.commit(); }

}  // namespace host
