// lumenta-host: lists a plug-in's block types, runs pipelines of blocks from JSON files, and
// runs the demo.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo.h"
#include "images/image_commands.h"
#include "plugin_path.h"
#include "run_command.h"
#include "run_messages.h"
#include "types_command.h"
#include "version.h"

namespace {

constexpr int exit_usage = 2;

constexpr const char* main_help =
    "usage: lumenta-host <command> [options]\n"
    "\n"
    "commands:\n"
    "  types   list the block types a plug-in registers\n"
    "  run     build a pipeline from its JSON file and run it cycle by cycle\n"
    "  demo    run the example pipeline over the synthetic scene and summarise it\n"
    "  stats   turn images into frame lines of block statistics, one still a line\n"
    "  render  write an image white-balanced as a PNG\n"
    "\n"
    "lumenta-host <command> --help describes each command; lumenta-host --version\n"
    "[--plugin PATH] prints the version of the host and of the plug-in.\n";

constexpr const char* types_help =
    "usage: lumenta-host types [--plugin PATH] [--ports]\n"
    "\n"
    "Loads the plug-in and prints its registered block type names, one a line, in\n"
    "registration order.\n"
    "\n"
    "  --plugin PATH   the plug-in (default: the one installed or built beside the host)\n"
    "  --ports         below each type, its in-ports and out-ports with their data types,\n"
    "                  from an instance built with the demo's configuration of the type\n";

constexpr const char* run_help =
    "usage: lumenta-host run PIPELINE.json [--frames FILE|-] [--out FILE|-]\n"
    "                        [--pstore DIR | --temp-pstore] [--no-debug-data]\n"
    "                        [--log-level N] [--record FILE] [--strict]\n"
    "\n"
    "Builds the pipeline, runs one cycle per frame line, destroys the blocks and writes\n"
    "one JSON line per stage and cycle. Errors of the blocks are in the lines; at the end\n"
    "a summary of them goes to standard error. SIGINT or SIGTERM ends the run after the\n"
    "current cycle, with the destroy stage; a second one ends it at once.\n"
    "\n"
    "  --frames FILE|-   recorded frame lines, JSON lines (\"-\": standard input);\n"
    "                    without it the pipeline's \"source\" makes the frames\n"
    "  --out FILE|-      where the output lines go (default: standard output); a file\n"
    "                    is written beside its name and replaces it when the run ends\n"
    "  --pstore DIR      directory of the persistent store (default: ./pstore)\n"
    "  --temp-pstore     a fresh, empty store in a temporary folder, removed at the end\n"
    "  --no-debug-data   start with the debug-data store switched off\n"
    "  --log-level N     highest log level printed on standard error (default: 2)\n"
    "  --record FILE     write the frame lines that were fed, for an exact replay\n"
    "  --strict          a configuration key that a block does not read is an error\n"
    "                    (without it, a warning)\n"
    "\n"
    "Exit status:\n"
    "  0    every cycle ran without an error\n"
    "  1    the pipeline could not be built, a frame line was malformed, or a block\n"
    "       operation (create, reconfigure, run) failed\n"
    "  2    wrong usage\n"
    "  130  ended by SIGINT, 143 by SIGTERM\n"
    "  141  standard output was closed by its reader\n";

constexpr const char* demo_help =
    "usage: lumenta-host demo [--out-dir DIR]\n"
    "\n"
    "Runs the example pipeline of all four block types over the synthetic scene, writes\n"
    "the output lines, the recorded frames, the persistent store and the overlay texts\n"
    "into DIR and prints a table per phase of the scene's schedule.\n"
    "\n"
    "  --out-dir DIR   where the files go (default: demo-out)\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments of one command, taken from the front.
class Arguments {
public:
    Arguments(int argc, char** argv, int first) : arguments_(argv + first, argv + argc) {}

    bool empty() const { return position_ == arguments_.size(); }
    std::string take() { return arguments_[position_++]; }
    std::string value_of(const std::string& option) {
        if (empty() || arguments_[position_].empty()) {
            throw UsageError(option + " needs a value");
        }
        return take();
    }
    bool asks_for_help() const {
        for (const auto& argument : arguments_) {
            if (argument == "--help" || argument == "-h") {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::string> arguments_;
    std::size_t position_ = 0;
};

int parse_log_level(const std::string& text) {
    std::size_t used = 0;
    try {
        const int level = std::stoi(text, &used);
        if (used == text.size()) {
            return level;
        }
    } catch (const std::logic_error&) {
    }
    throw UsageError("--log-level expects an integer, got \"" + text + "\"");
}

int types_command(Arguments arguments) {
    std::filesystem::path plugin = host::default_plugin_path();
    bool ports = false;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--plugin") {
            plugin = arguments.value_of(argument);
        } else if (argument == "--ports") {
            ports = true;
        } else {
            throw UsageError("types: unknown argument \"" + argument + "\"");
        }
    }
    return ports ? host::list_type_ports(plugin, std::cout, std::cerr) : host::list_types(plugin, std::cout, std::cerr);
}

// The plug-in of "--plugin PATH", the only argument of the commands that load just one.
std::filesystem::path plugin_argument(Arguments& arguments, const std::string& command) {
    std::filesystem::path plugin = host::default_plugin_path();
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument != "--plugin") {
            throw UsageError(command + ": unknown argument \"" + argument + "\"");
        }
        plugin = arguments.value_of(argument);
    }
    return plugin;
}

int version_command(Arguments arguments) {
    return host::print_versions(plugin_argument(arguments, "--version"), std::cout, std::cerr);
}

int run_command(Arguments arguments) {
    host::RunOptions options;
    std::optional<std::string> pipeline_file;
    bool pstore_given = false;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--frames") {
            options.frames = arguments.value_of(argument);
        } else if (argument == "--out") {
            options.out = arguments.value_of(argument);
        } else if (argument == "--pstore") {
            options.pstore = arguments.value_of(argument);
            pstore_given = true;
        } else if (argument == "--no-debug-data") {
            options.debug_data = false;
        } else if (argument == "--log-level") {
            options.log_level = parse_log_level(arguments.value_of(argument));
        } else if (argument == "--record") {
            options.record = arguments.value_of(argument);
        } else if (argument == "--temp-pstore") {
            options.temporary_pstore = true;
        } else if (argument == "--strict") {
            options.strict = true;
        } else if (argument.rfind("-", 0) == 0 || pipeline_file) {
            throw UsageError("run: unknown argument \"" + argument + "\"");
        } else {
            pipeline_file = argument;
        }
    }
    if (!pipeline_file) {
        throw UsageError("run: the pipeline file is missing");
    }
    if (options.temporary_pstore && pstore_given) {
        throw UsageError("run: --pstore and --temp-pstore exclude each other");
    }
    options.pipeline_file = *pipeline_file;
    return host::run_pipeline(options, std::cerr);
}

int demo_command(Arguments arguments) {
    std::filesystem::path out_dir = "demo-out";
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--out-dir") {
            out_dir = arguments.value_of(argument);
        } else {
            throw UsageError("demo: unknown argument \"" + argument + "\"");
        }
    }
    return host::run_demo(out_dir, std::cout, std::cerr);
}

int dispatch(int argc, char** argv) {
    if (argc < 2) {
        throw UsageError("a command is missing");
    }
    const std::string command = argv[1];
    Arguments arguments(argc, argv, 2);
    if (command == "--help" || command == "-h") {
        std::cout << main_help;
        return 0;
    }
    if (command == "--version") {
        return version_command(arguments);
    }
    if (command == "types") {
        if (arguments.asks_for_help()) {
            std::cout << types_help;
            return 0;
        }
        return types_command(arguments);
    }
    if (command == "run") {
        if (arguments.asks_for_help()) {
            std::cout << run_help;
            return 0;
        }
        return run_command(arguments);
    }
    if (command == "demo") {
        if (arguments.asks_for_help()) {
            std::cout << demo_help;
            return 0;
        }
        return demo_command(arguments);
    }
    if (command == "stats" || command == "render") {
        const std::vector<std::string> words(argv + 2, argv + argc);
        try {
            return host::images::run_image_command(command, words, std::cout, std::cerr);
        } catch (const host::images::ImageUsageError& error) {
            throw UsageError(error.what());
        }
    }
    throw UsageError("unknown command \"" + command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return dispatch(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "lumenta-host: " << error.what() << "\n(lumenta-host --help and lumenta-host <command> --help "
                     "describe the usage)\n";
        return exit_usage;
    } catch (const std::exception& error) {
        host::print_error(std::cerr, error.what());
        return 1;
    }
}
