// The persistent store survives the host being killed at any moment: entries stay whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host_process.h"

namespace {

namespace fs = std::filesystem;
using host_test::HostFolder;
using nlohmann::json;

// Frame lines that make the AWB store "wb_hold" (entering hold after a run) and "wb_manual"
// (a changed red balance) on nearly every cycle.
std::vector<json> storing_frames(int cycles) {
    std::vector<json> frames;
    for (int i = 0; i < cycles; ++i) {
        const char* mode = i % 2 == 0 ? "auto_indoor" : "hold";
        frames.push_back({{"in", {{"awb.ZENTA_WhiteBalance", mode}, {"awb.ZENTA_RedBalance", i % 101}}}});
    }
    return frames;
}

// Starts the host in `folder` with its output thrown away; returns its process id.
pid_t start_host(const HostFolder& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{LUMENTA_HOST_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd < 0 || ::chdir(folder.path().c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Empty when the entry is absent or whole (an object whose "gains" are three finite numbers);
// otherwise what is wrong with it.
std::string entry_fault(const fs::path& path) {
    if (!fs::exists(path)) {
        return "";
    }
    const json entry = json::parse(host_test::read_file(path), nullptr, false);
    if (!entry.is_object() || !entry.contains("gains") || !entry["gains"].is_array() || entry["gains"].size() != 3) {
        return "not an entry of three gains";
    }
    for (const json& gain : entry["gains"]) {
        if (!gain.is_number() || !std::isfinite(gain.get<double>())) {
            return "a gain is not a finite number";
        }
    }
    return "";
}

TEST(KillSafety, StoreEntriesStayWholeWhenTheHostIsKilledAtRandomMoments) {
    HostFolder folder;
    folder.write_json("pipeline.json", {{"blocks", {host_test::block("awb", "AWB", host_test::awb_config())}}});
    folder.write_lines("frames.jsonl", storing_frames(20000));
    const std::vector<std::string> arguments{"run",   "pipeline.json", "--frames", "frames.jsonl",
                                             "--out", "-",             "--pstore", "store"};
    const fs::path store = folder.path() / "store";
    const std::vector<fs::path> entries{store / "wb_hold.json", store / "wb_manual.json"};

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    int kills = 0;
    int kills_with_both_entries = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t pid = start_host(folder, arguments);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
        for (const fs::path& entry : entries) {
            ASSERT_EQ(entry_fault(entry), "") << entry.filename() << " after round " << round;
        }
        kills_with_both_entries += fs::exists(entries[0]) && fs::exists(entries[1]) ? 1 : 0;
    }
    // The runs were killed while working, many of them after both entries had been written.
    EXPECT_GT(kills, 250);
    EXPECT_GT(kills_with_both_entries, 100);

    // The next run starts from what the killed ones left and ends normally.
    folder.write_lines("frames.jsonl", storing_frames(4));
    const host_test::HostResult result = folder.run("run pipeline.json --frames frames.jsonl --pstore store");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    for (const fs::path& entry : entries) {
        EXPECT_EQ(entry_fault(entry), "") << entry.filename();
        EXPECT_TRUE(fs::exists(entry)) << entry.filename();
    }
}

}  // namespace
