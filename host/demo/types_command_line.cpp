// The command lines of "types" and "--version": the plug-in, and for types its ports.
#include <CLI/CLI.hpp>

#include "demo/types_command.h"
#include "run/plugin_path.h"
#include "run/version.h"

namespace host {

namespace {

// Declares the command lines of "types" and "--version", whose handlers write into variables of
// the caller that must outlive the returned CommandLine. The two treat a missing plug-in
// differently: "--version" fills in the default path at declaration, before any parsing, and an
// option then overwrites it. "types" collects paths in a list that stays empty when none is given.
void add_plugin_option(CLI::App& app, std::filesystem::path& plugin) {
    plugin = default_plugin_path();
    add_value_option(
        app, "--plugin", [&plugin](const std::string& path) { plugin = path; }, "PATH",
        "the plug-in (default: the one installed or built beside the host)");
}

}  // namespace

CommandLine types_command_line(TypesOptions& options) {
    CommandLine line("types", "",
                     "Loads the plug-ins in order and prints their registered block type names, one a line,\n"
                     "in registration order.");
    // Each use of the option appends one path, so the list keeps the order of the command line,
    // which is the loading order.
    add_values_option(
        line.app(), "--plugin", [&options](const std::string& path) { options.plugins.emplace_back(path); }, "PATH",
        "a plug-in (repeatable; default: libcommon-algos.so installed or built\n"
        "beside the host)");
    add_switch(line.app(), "--all", options.all,
               "both plug-ins beside the host: libcommon-algos.so, then\n"
               "libscene-algos.so (the lux mode switch)");
    add_switch(line.app(), "--ports", options.ports,
               "below each type, its in-ports and out-ports with their data types,\n"
               "from an instance built with the demo's configuration of the type");
    return line;
}

CommandLine version_command_line(std::filesystem::path& plugin) {
    CommandLine line("--version", "", "Prints the version of the host and of the plug-in.");
    add_plugin_option(line.app(), plugin);
    return line;
}

}  // namespace host
