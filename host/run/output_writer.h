// Line-by-line output of a run: JSON output lines and recorded frame lines.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/output_file.h"

namespace host {

// `value` as compact JSON text on one line. Numbers with a fraction or an exponent are written
// as the shortest text that reads back to the same double (so a float written through
// float_to_json reads back to the same float); text that is not valid UTF-8 is written with
// replacement characters.
std::string json_line_text(const nlohmann::ordered_json& value);

// Writes whole lines by the output rule of base::OutputFile: a regular target is replaced only
// in finish(), so that a run that never gets going leaves an existing file as it was. Each line is written at once with one system call, so a reader
// following the output never sees a partial line of a finished cycle.
class OutputWriter {
public:
    // Throws std::runtime_error when the target cannot be opened.
    explicit OutputWriter(const std::string& target) : file_(target) {}

    // One JSON value on one line, as json_line_text writes it. Throws std::runtime_error when
    // the line cannot be written. Once the reader of standard output has gone (a broken
    // pipe), lines are dropped and closed() tells.
    void write(const nlohmann::ordered_json& line);
    // One line of text as it is.
    void write_text(const std::string& line);
    // Renames the temporary file over the target. Throws std::runtime_error when it cannot.
    void finish();
    bool closed() const { return closed_; }

private:
    base::OutputFile file_;
    bool closed_ = false;
};

}  // namespace host
