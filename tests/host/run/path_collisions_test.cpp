// Tests through the host's command line that a run whose outputs would overwrite one of its
// own files is refused before any block is built, naming both, and leaves every file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"

namespace {

namespace fs = std::filesystem;
using host_test::awb_config;
using host_test::block;
using host_test::HostFolder;
using host_test::read_file;
using nlohmann::json;

// The file writer gives the pipeline an output of its own, so that its name can be set against the
// files named on the command line.
json runtime_pipeline(const std::string& file_name) {
    return {{"blocks",
             {block("awb", "AWB", awb_config()),
              block("runtime", "RuntimeFileWriter", {{"file_name", file_name}, {"data", {{"x", 1}}}})}}};
}

struct Collision {
    std::string file_name;  // of the runtime file writer
    // Appended to a command line that already names pipeline.json, frames.jsonl and the store
    // folder ps.
    std::string options;
    // Searched for as a part of standard error, so text before and after it does not matter.
    std::string error;
};

TEST(PathCollisions, RefusesARunWhoseOutputIsAnInputOrAnotherOutput) {
    // Several cases reach one file by another spelling: a leading ./, a symbolic link, a hard link
    // and a detour through "..". Comparing the path texts would miss them. The messages still
    // quote the path as the user wrote it.
    const std::vector<Collision> cases = {
        {"out.jsonl", "--out out.jsonl", "the file_name out.jsonl of block \"runtime\" is also the --out file"},
        {"pipeline.json", "", "the file_name pipeline.json of block \"runtime\" is the pipeline file"},
        {"./frames.jsonl", "", "the file_name ./frames.jsonl of block \"runtime\" is the frames file"},
        {"runtime.json", "--record runtime.json", "the file_name runtime.json of block \"runtime\" is also the --record file"},
        {"runtime.json", "--out plugin/copy.so", "--out plugin/copy.so is the plug-in"},
        {"runtime.json", "--out ps/wb_manual.json", "--out ps/wb_manual.json is inside the store folder ps"},
        {"runtime.json", "--record ps", "--record ps is inside the store folder ps"},
        {"ps/runtime.json", "", "the file_name ps/runtime.json of block \"runtime\" is inside the store folder ps"},
        {"runtime.json", "--out linked.json", "--out linked.json is the pipeline file"},
        {"runtime.json", "--out hard-link.json", "--out hard-link.json is inside the store folder ps"},
        {"runtime.json", "--out other/../pipeline.json", "--out other/../pipeline.json is the pipeline file"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that nothing an earlier case left behind can hide or
        // cause a failure.
        HostFolder folder;
        fs::create_directories(folder.path() / "plugin");
        // Has to exist for other/../pipeline.json to resolve: the system does not walk through a
        // missing folder.
        fs::create_directories(folder.path() / "other");
        fs::create_directories(folder.path() / "ps");
        // A copy stands in for the built plug-in, so that a run which did overwrite it would not
        // spoil the other tests.
        fs::copy_file(LUMENTA_PLUGIN_PATH, folder.path() / "plugin" / "copy.so");
        json pipeline = runtime_pipeline(c.file_name);
        pipeline["plugins"] = {"plugin/copy.so"};
        folder.write_json("pipeline.json", pipeline);
        folder.write("frames.jsonl", "{}\n");
        folder.write("out.jsonl", "old output\n");
        folder.write("ps/wb_manual.json", "{\"gains\": [1, 2, 3]}");
        // The relative target is resolved from the folder of the link, so it means the
        // pipeline.json of this case.
        fs::create_symlink("pipeline.json", folder.path() / "linked.json");
        // The name lies outside ps but the file is the stored wb_manual.json, hence the expected
        // message about the store folder. The target must already be written, because a hard link
        // needs an existing file.
        fs::create_hard_link(folder.path() / "ps" / "wb_manual.json", folder.path() / "hard-link.json");
        const auto plugin_size = fs::file_size(folder.path() / "plugin" / "copy.so");

        const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps " + c.options);
        EXPECT_EQ(result.exit_code, 1) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.error << "\n" << result.err;
        EXPECT_EQ(result.out, "") << c.error;  // not even the create line: no block was built
        // Relies on write_json indenting by two spaces, as dump(2) does.
        EXPECT_EQ(read_file(folder.path() / "pipeline.json"), pipeline.dump(2)) << c.error;
        EXPECT_EQ(read_file(folder.path() / "frames.jsonl"), "{}\n") << c.error;
        EXPECT_EQ(read_file(folder.path() / "out.jsonl"), "old output\n") << c.error;
        EXPECT_EQ(read_file(folder.path() / "ps" / "wb_manual.json"), "{\"gains\": [1, 2, 3]}") << c.error;
        EXPECT_EQ(fs::file_size(folder.path() / "plugin" / "copy.so"), plugin_size) << c.error;
        // The block would create this file when built, so its absence is a second sign that no
        // block was.
        EXPECT_FALSE(fs::exists(folder.path() / "runtime.json")) << c.error;
    }
}

// The record's name ps-record.jsonl starts with the store folder's name without being inside it,
// so a check by text prefix would wrongly refuse this run.
TEST(PathCollisions, AcceptsOutputsBesideTheInputsAndTheStore) {
    HostFolder folder;
    folder.write_json("pipeline.json", runtime_pipeline("runtime.json"));
    folder.write("frames.jsonl", "{}\n");
    const auto result =
        folder.run("run pipeline.json --frames frames.jsonl --pstore ps --out out.jsonl --record ps-record.jsonl");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The create line, one cycle for the single frame line, and the destroy line.
    EXPECT_EQ(host_test::json_lines(read_file(folder.path() / "out.jsonl")).size(), 3u);
}

}  // namespace
