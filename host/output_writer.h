// Line-by-line output of a run: JSON output lines and recorded frame lines.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace host {

// `value` as compact JSON text on one line. Numbers with a fraction or an exponent are written
// as the shortest text that reads back to the same double (so a float written through
// float_to_json reads back to the same float); text that is not valid UTF-8 is written with
// replacement characters.
std::string json_line_text(const nlohmann::ordered_json& value);

// Writes whole lines to a file, or to standard output for "-", each flushed at once so a
// reader following the file never sees a partial line of a finished cycle.
class OutputWriter {
public:
    // Creates or truncates the file. Throws std::runtime_error when it cannot be opened.
    explicit OutputWriter(const std::string& target);

    // One JSON value on one line, as json_line_text writes it. Throws std::runtime_error when
    // the line cannot be written.
    void write(const nlohmann::ordered_json& line);
    // One line of text as it is.
    void write_text(const std::string& line);

private:
    std::string target_;
    std::ofstream file_;
    std::ostream* out_;
};

}  // namespace host
