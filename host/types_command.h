// The "types" command: the block types a plug-in registers.
#pragma once

#include <filesystem>
#include <ostream>

namespace host {

// Loads the plug-in and prints its type names, one a line, in registration order. Returns
// the exit status: 0, or 1 when the plug-in cannot be loaded (the reason goes to
// `diagnostics`).
int list_types(const std::filesystem::path& plugin, std::ostream& out, std::ostream& diagnostics);

}  // namespace host
