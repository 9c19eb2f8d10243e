// Line-by-line output of a run: JSON output lines and recorded frame lines.
#include "run/output_writer.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "run/shortest_number_text.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// Turns JSON values into one-line texts and writes them out. append_text() walks a value
// recursively and adds to a single string, with short ways for plain strings and numbers, while
// strings that need escapes or repair go through the library. OutputWriter adds the line end and
// passes the whole line to the file in one call; finish() commits the file and so belongs after
// the last line.
std::string dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// A string of printable ASCII without quotes or backslashes is its own JSON text; any other
// string (escapes, UTF-8, invalid bytes to replace) is the library's.
void append_string(std::string& out, const std::string& text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and caught by the first test;
        // where it is unsigned, the second one catches them.
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            // Nothing has been added to `out` yet, so the library's text, which brings its own
            // quotes, can replace the whole string.
            out += dumped(ordered_json(text));
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so std::to_chars cannot
    // run out of room and its error code needs no check. It writes no terminating zero, hence the
    // length from `end`.
    char text[24];
    const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

void append_text(std::string& out, const ordered_json& value) {
    switch (value.type()) {
    case ordered_json::value_t::object: {
        out += '{';
        bool first = true;
        // The object type of ordered_json keeps members in the order they were added, and the text
        // follows it.
        for (const auto& [key, member] : value.get_ref<const ordered_json::object_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_string(out, key);
            out += ':';
            append_text(out, member);
        }
        out += '}';
        break;
    }
    case ordered_json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_ref<const ordered_json::array_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_text(out, element);
        }
        out += ']';
        break;
    }
    case ordered_json::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        break;
    case ordered_json::value_t::number_float:
        append_shortest_text(out, value.get<double>());
        break;
    case ordered_json::value_t::number_integer:
        append_integer(out, value.get<std::int64_t>());
        break;
    case ordered_json::value_t::number_unsigned:
        append_integer(out, value.get<std::uint64_t>());
        break;
    case ordered_json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case ordered_json::value_t::null:
        out += "null";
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
    // `closed_` is tested first, so that no further write is tried once the reader has gone.
    if (closed_ || file_.write(line + '\n')) {
        return;
    }
    // A broken pipe on a target that is written directly is a normal end: the reader has seen
    // enough. Any other failure throws. errno must still be that of the failed write, so no call
    // that may set it belongs in between.
    if (file_.kind() != base::OutputKind::replaced && errno == EPIPE) {
        closed_ = true;
        return;
    }
    throw std::runtime_error("cannot write to " + file_.name() + ": " + std::strerror(errno));
}

void OutputWriter::finish() { file_.commit(); }

}  // namespace host
