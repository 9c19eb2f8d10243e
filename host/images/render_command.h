// The "render" command: an image white-balanced as a PNG, alone or beside other balances.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>

#include "base/command_line.h"
#include "images/grey_card.h"

namespace host::images {

struct RenderOptions {
    std::string image;
    std::string out;                             // the PNG file
    std::optional<std::array<double, 3>> gains;  // --gains; otherwise from `from`
    std::string from;                            // output lines of a run
    std::string scene;                           // the scene in `from`; "" for the image's file name
    std::string block = "awb";
    bool compare = false;
    std::optional<GreyRectangle> grey;           // the truth for --compare, before the run's truth
    unsigned panel_side = 512;                   // --compare: longest side of each panel
};

// The command line of "render", declared into `options`.
CommandLine render_command_line(RenderOptions& options);

// Returns 0, or throws std::runtime_error naming the file that could not be read or written.
// With `compare`, lists the panels from left to right on `listing`.
int run_render(const RenderOptions& options, std::ostream& listing);

}  // namespace host::images
