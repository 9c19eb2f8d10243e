// Several runs of pipelines of every block type at once on threads of one process, each with
// its own store folder: every output equals that of the same run made alone, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"
#include "lumenta/plugin_library.h"
#include "lumenta/registry.h"
#include "run/run_command.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int run_count = 4;

// The demo pipeline shortened, with a tuning, block names and files of its own per run, so
// that any mix-up between runs shows in their outputs; the statistics dump files are written
// too.
json pipeline_of_run(int run, const fs::path& folder) {
    std::ifstream file(std::string(LUMENTA_SOURCE_DIR) + "/examples/demo-pipeline.json");
    json pipeline = json::parse(file);
    const std::string awb = "awb_concurrent_" + std::to_string(::getpid()) + "_" + std::to_string(run);
    for (json& block : pipeline["blocks"]) {
        if (block["type"] == "AWB") {
            block["name"] = awb;
            block["config"]["noise_compensation_factor"] = 0.05 * (run + 1);
            block["config"]["wb_stat_to_file"] = 1;
        } else if (block["type"] == "RuntimeFileWriter") {
            block["config"]["file_name"] = (folder / "runtime.json").string();
            block["config"]["data"]["white_balance_block"] = awb;
        }
    }
    pipeline["connections"][0][1] = awb + ".sensor_raw_properties";
    json& source = pipeline["source"];
    for (const char* key : {"stats_port", "sensor_port"}) {
        std::string port = source[key];
        if (port.rfind("awb.", 0) == 0) {
            source[key] = awb + port.substr(3);
        }
    }
    for (json& port : source["time_ports"]) {
        if (port.get<std::string>().rfind("awb.", 0) == 0) {
            port = awb + port.get<std::string>().substr(3);
        }
    }
    for (auto& [control, port] : source["control_ports"].items()) {
        port = awb + port.get<std::string>().substr(3);
    }
    for (json& phase : source["schedule"]) {
        phase["cycles"] = std::min(phase["cycles"].get<int>(), 30);
    }
    return pipeline;
}

// The plug-in loaded; its factories go before the library.
struct KeptPlugin {
    Lumenta::Registry registry;
    Lumenta::PluginLibrary library{LUMENTA_PLUGIN_PATH, registry};
    ~KeptPlugin() { registry.clear(); }
};

struct RunFiles {
    fs::path pipeline;
    fs::path folder;
    std::string awb;
};

// One run into `label`.jsonl with a store folder `label`-store; the output text.
std::string run_once(const RunFiles& run, const std::string& label, int& status) {
    host::RunOptions options;
    options.pipeline_file = run.pipeline;
    options.out = (run.folder / (label + ".jsonl")).string();
    options.pstore = run.folder / (label + "-store");
    options.log_level = -1;
    std::ostringstream diagnostics;
    status = host::run_pipeline(options, diagnostics);
    return host_test::read_file(options.out);
}

TEST(ConcurrentRuns, EveryOutputEqualsItsRunAlone) {
    host_test::HostFolder folder;
    std::vector<RunFiles> runs;
    for (int i = 0; i < run_count; ++i) {
        const fs::path run_folder = folder.path() / ("run" + std::to_string(i));
        fs::create_directories(run_folder);
        const json pipeline = pipeline_of_run(i, run_folder);
        runs.push_back({folder.write_json("pipeline" + std::to_string(i) + ".json", pipeline), run_folder,
                        pipeline["blocks"][1]["name"]});
    }
    std::vector<std::string> alone(run_count);
    for (int i = 0; i < run_count; ++i) {
        int status = -1;
        alone[i] = run_once(runs[i], "alone", status);
        ASSERT_EQ(status, 0) << "run " << i;
        ASSERT_GT(host_test::json_lines(alone[i]).size(), 100u);
    }
    for (int i = 1; i < run_count; ++i) {
        EXPECT_NE(alone[i], alone[0]) << "the runs must differ for a mix-up to show";
    }

    // The plug-in stays loaded while the runs load and unload it, as in a host that keeps it.
    // Otherwise its static initialisation and destruction run in whichever run loads it first
    // or unloads it last, under the dynamic loader's lock, which ThreadSanitizer does not see.
    const KeptPlugin kept;
    std::vector<std::string> together(run_count);
    std::vector<int> statuses(run_count, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < run_count; ++i) {
        threads.emplace_back([&, i] { together[i] = run_once(runs[i], "together", statuses[i]); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < run_count; ++i) {
        EXPECT_EQ(statuses[i], 0) << "run " << i;
        EXPECT_TRUE(together[i] == alone[i]) << "run " << i << " differs from its run alone";
        EXPECT_EQ(host_test::read_file(runs[i].folder / "together-store" / "wb_hold.json"),
                  host_test::read_file(runs[i].folder / "alone-store" / "wb_hold.json"));
        std::error_code ignored;
        for (const char* suffix : {"_stat", "_names"}) {
            fs::remove("/tmp/" + runs[i].awb + suffix, ignored);
        }
    }
}

}  // namespace
