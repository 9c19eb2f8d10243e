// The command lines of "stats" and "render".
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::images {

// Wrong usage of an image command; the host prints it with its usage hint and exits with 2.
struct ImageUsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Runs "stats" or "render" with the words after the command's name ("--help" prints its
// help on `out`). Returns the exit status; throws ImageUsageError for wrong usage and
// std::runtime_error for a file that cannot be read or written.
int run_image_command(const std::string& command, const std::vector<std::string>& words, std::ostream& out,
                      std::ostream& diagnostics);

}  // namespace host::images
