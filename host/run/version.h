// The versions that "lumenta-host --version" shows: the host's and each loaded plug-in's.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "base/command_line.h"

namespace host {

// The command line of "--version": only the plug-in (which starts as the default).
CommandLine version_command_line(std::filesystem::path& plugin);

// The version of this host program.
const char* host_version();

// The version a loaded plug-in carries in its "Lumenta" ELF note; "unknown" when the library
// at `plugin` is not loaded or carries none.
std::string loaded_plugin_version(const std::filesystem::path& plugin);

// Loads the plug-in and prints "lumenta-host VERSION" and "PLUGIN VERSION" on two lines.
// Throws, after the first line, when the plug-in cannot be loaded.
void print_versions(const std::filesystem::path& plugin, std::ostream& out);

}  // namespace host
