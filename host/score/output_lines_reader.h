// Reading the output lines of a run, in one pass, into what its scores need.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "score/scored_line.h"

namespace host {

struct ScoreReading {
    // Meta keys whose values each line's group_values holds, in this order.
    std::vector<std::string> group_keys;
    // The "block.port" of the estimate to score; empty: the only one the lines measure.
    std::string port;
};

// The cycle lines of output lines read from `in` (stage lines and blank lines are passed
// over), each parsed in place without building a document of the whole. From a line it takes
// "cycle", "truth" ("rgb", "light"), "meta" ("scene", "camera_rgb", "camera_ct" and the group
// keys), "angular_error_deg" and "ct" of the port. Throws std::runtime_error naming `name`,
// the line and what is wrong: a line that is not a JSON object, members of the wrong kind, or
// several measured ports when `reading.port` is empty.
std::vector<ScoredLine> read_scored_lines(std::istream& in, const std::string& name, const ScoreReading& reading);

// The same for the file at `path`. Throws std::runtime_error when it cannot be read.
std::vector<ScoredLine> read_scored_lines_file(const std::string& path, const ScoreReading& reading);

}  // namespace host
