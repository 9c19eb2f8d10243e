// The persistent store survives the host being killed at any moment: entries stay whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"

namespace {

namespace fs = std::filesystem;
using host_test::HostFolder;
using host_test::start_host;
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

    // How long a run takes to write both entries on this machine (more under the sanitizers
    // or a loaded machine): the longest of three runs, so that one quick run does not put most
    // kills before the first store. The kills then fall before, around and after that moment.
    std::chrono::microseconds first_stores{0};
    for (int calibration = 0; calibration < 3; ++calibration) {
        fs::remove_all(store);
        const auto run_started = std::chrono::steady_clock::now();
        const pid_t first = start_host(folder, arguments);
        ASSERT_GT(first, 0);
        while (!(fs::exists(entries[0]) && fs::exists(entries[1])) &&
               std::chrono::steady_clock::now() - run_started < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        first_stores = std::max(first_stores, std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::steady_clock::now() - run_started));
        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
        ASSERT_TRUE(fs::exists(entries[0]) && fs::exists(entries[1])) << "no run wrote both entries within 20 s";
    }

    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int64_t> delay_us(0, 2 * first_stores.count());
    int kills = 0;
    int rounds_that_stored = 0;
    int rounds = 0;
    // At least 150 rounds however slow the machine (a sanitizer build on two loaded cores does
    // about one a second), and up to 300 while they fit in 75 s after the calibration.
    const auto rounds_started = std::chrono::steady_clock::now();
    const auto more_rounds = [&] {
        return rounds < 150 ||
               (rounds < 300 && std::chrono::steady_clock::now() - rounds_started < std::chrono::seconds(75));
    };
    for (; more_rounds(); ++rounds) {
        const fs::file_time_type manual_before = fs::last_write_time(entries[1]);
        const pid_t pid = start_host(folder, arguments);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
        for (const fs::path& entry : entries) {
            ASSERT_EQ(entry_fault(entry), "") << entry.filename() << " after round " << rounds;
        }
        // Each store renames a new file over the entry, so its time changes with every store.
        rounds_that_stored += fs::last_write_time(entries[1]) != manual_before ? 1 : 0;
    }
    // Some hundreds of runs were killed while working, many of them after they had stored gains.
    EXPECT_GE(kills, rounds - 10);
    EXPECT_GT(rounds_that_stored, rounds / 3);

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
