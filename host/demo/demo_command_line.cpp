// The command line of "demo": where its files and its report go.
#include <CLI/CLI.hpp>

#include "demo/demo.h"

namespace host {

// Declares the two options of the demo and stores their values straight into the caller's
// DemoOptions. The handlers hold a reference to `options`, so it must outlive the returned
// CommandLine. An option that is not given leaves the default in the struct.
CommandLine demo_command_line(DemoOptions& options) {
    CommandLine line("demo", "",
                     "Runs the example pipeline of all four block types over the synthetic scene, writes\n"
                     "the output lines, the recorded frames, the persistent store and the overlay texts\n"
                     "into DIR and prints a table per phase of the scene's schedule.");
    add_value_option(
        line.app(), "--out-dir", [&options](const std::string& folder) { options.out_dir = folder; }, "DIR",
        "where the files go (default: demo-out)");
    add_value_option(
        line.app(), "--report", [&options](const std::string& file) { options.report_file = file; }, "FILE",
        "where the HTML report goes (default: DIR/report.html)");
    return line;
}

}  // namespace host
