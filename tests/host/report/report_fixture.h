// A small AWB run for the report's tests: its pipeline, frames and output lines in a scratch folder.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"
#include "run/run_command.h"

namespace report_test {

// One frame line of `width` x `height` blocks, all of chromaticity (r, b) on the 1/512 scale,
// at 30 frames a second.
inline nlohmann::json uniform_frame(int r, int b, int cycle = 0, int width = 4, int height = 3) {
    nlohmann::json blocks = nlohmann::json::array();
    for (int i = 0; i < width * height; ++i) {
        for (const int value : {200, r, b, 1024}) {
            blocks.push_back(value);
        }
    }
    return {{"in",
             {{"awb.stat_in", {{"blocks", blocks}, {"width", width}, {"height", height}}},
              {"awb.frame_time_in", {{"field1", cycle * 33333}, {"field2", 0}}}}}};
}

// A folder with pipeline.json (one AWB block "awb") and a way to run frames through it.
class ReportFolder : public host_test::HostFolder {
public:
    explicit ReportFolder(bool imagetool_debug = true) {
        nlohmann::json config = host_test::awb_config();
        config["imagetool_debug"] = imagetool_debug;
        write_json("pipeline.json",
                   {{"plugins", {LUMENTA_PLUGIN_PATH}}, {"blocks", {host_test::block("awb", "AWB", config)}}});
    }

    // Runs the frames in-process; the output goes to out.jsonl. Returns the exit status.
    int run_frames(const std::vector<nlohmann::json>& frames, bool debug_data = true) const {
        write_lines("frames.jsonl", frames);
        host::RunOptions options;
        options.pipeline_file = file("pipeline.json");
        options.frames = file("frames.jsonl");
        options.out = file("out.jsonl");
        options.pstore = path() / "pstore";
        options.debug_data = debug_data;
        std::ostringstream diagnostics;
        return host::run_pipeline(options, diagnostics);
    }

    std::string file(const std::string& name) const { return (path() / name).string(); }
};

}  // namespace report_test
