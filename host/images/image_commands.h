// The command lines of "stats" and "render".
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace host::images {

// Runs "stats" or "render" with the words after the command's name ("--help" prints its
// help on `out`). Returns the exit status; throws UsageError for wrong usage and
// std::runtime_error for a file that cannot be read or written.
int run_image_command(const std::string& command, const std::vector<std::string>& words, std::ostream& out,
                      std::ostream& diagnostics);

}  // namespace host::images
