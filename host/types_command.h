// The "types" command: the block types a plug-in registers, and the ports of each.
#pragma once

#include <filesystem>
#include <ostream>

#include "base/command_line.h"

namespace host {

struct TypesOptions {
    std::filesystem::path plugin;  // the plug-in to load
    bool ports = false;            // below each type, its ports
};

// The command line of "types", declared into `options` (whose plug-in starts as the default).
CommandLine types_command_line(TypesOptions& options);

// Loads the plug-in and prints its type names, one a line, in registration order. Returns
// the exit status: 0, or 1 when the plug-in cannot be loaded (the reason goes to
// `diagnostics`).
int list_types(const std::filesystem::path& plugin, std::ostream& out, std::ostream& diagnostics);

// Like list_types, and below each type name its in-ports and then its out-ports in creation
// order, one a line: "  in  <name>  <data type>", names padded to one column per type. The
// ports are those of a real instance, built with the demo's configuration of its type (the
// sensor output adapter with two exposures, so that every port shows) or, for a type the
// demo lacks, an empty one; a type that cannot be built shows why instead. The instances run
// with a temporary store and their log lines are dropped.
int list_type_ports(const std::filesystem::path& plugin, std::ostream& out, std::ostream& diagnostics);

}  // namespace host
