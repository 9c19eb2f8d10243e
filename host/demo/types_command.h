// The "types" command: the block types plug-ins register, and the ports of each.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "base/command_line.h"

namespace host {

struct TypesOptions {
    std::vector<std::filesystem::path> plugins;  // the plug-ins to load, in order; none: the default
    bool all = false;                            // both plug-ins beside the host
    bool ports = false;                          // below each type, its ports
};

// The command line of "types", declared into `options`.
CommandLine types_command_line(TypesOptions& options);

// Loads the plug-ins in order and prints their type names, one a line, in registration order.
// Throws when a plug-in cannot be loaded.
void list_types(const std::vector<std::filesystem::path>& plugins, std::ostream& out);

// Like list_types, and below each type name its in-ports and then its out-ports in creation
// order, one a line: "  in  <name>  <data type>", names padded to one column per type. The
// ports are those of a real instance, built with the demo's configuration of its type (the
// sensor output adapter with two exposures, so that every port shows) or, for a type the
// demo lacks, an empty one; a type that cannot be built shows why instead. The instances run
// with a temporary store and their log lines are dropped.
void list_type_ports(const std::vector<std::filesystem::path>& plugins, std::ostream& out);

}  // namespace host
