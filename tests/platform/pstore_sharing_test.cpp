// Several processes sharing one store folder, some killed while they write: readers only ever see whole entries.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "lumenta/pstore.h"
#include "lumenta_util/regular_file.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Kills of writers while the readers watch; the time allowed for them even on a slow machine.
constexpr int kills_wanted = 150;
constexpr auto longest_duration = std::chrono::seconds(30);

Lumenta::BlockConfiguration gains_of(double value) {
    return Lumenta::BlockConfiguration(json{{"gains", {value, value, value}}});
}

// True when `text` is an entry of three equal gains, as every writer stores them.
bool is_whole_entry(const std::string& text) {
    const json entry = json::parse(text, nullptr, false);
    if (!entry.is_object() || !entry.contains("gains") || !entry["gains"].is_array() || entry["gains"].size() != 3) {
        return false;
    }
    const json& gains = entry["gains"];
    return gains[0].is_number() && gains[0] == gains[1] && gains[1] == gains[2];
}

// Forks a child that runs `work` and exits with its result (0 for true).
template <typename Work>
pid_t fork_child(Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        bool result = false;
        try {
            result = work();
        } catch (...) {
        }
        ::_exit(result ? 0 : 1);
    }
    return pid;
}

pid_t start_writer(const fs::path& folder, int writer) {
    return fork_child([&] {
        Lumenta::PStore store(folder.string());
        for (int i = 0;; ++i) {
            try {
                store.store("wb_manual", gains_of(writer * 1000000 + i));
            } catch (const std::system_error&) {
                // Another writer's rename may win the race for the directory; try again.
            }
        }
        return true;
    });
}

// Reads the entry until the file `stop` appears.
pid_t start_reader(const fs::path& entry, const fs::path& stop) {
    return fork_child([&] {
        while (!fs::exists(stop)) {
            const util::FileRead read = util::read_regular_file(entry.string(), Lumenta::PStore::max_entry_bytes);
            if (!read.read() || !is_whole_entry(read.text)) {
                return false;
            }
        }
        return true;
    });
}

int exit_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PStoreSharing, ReadersNeverSeeAPartialEntryWhileWritersStoreAndAreKilled) {
    lumenta_test::TempDir dir;
    const fs::path entry = dir.path() / "wb_manual.json";
    const fs::path stop = dir.path() / "stop";
    Lumenta::PStore(dir.path().string()).store("wb_manual", gains_of(1));

    constexpr int writer_count = 3;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < writer_count; ++writer) {
        writers.push_back(start_writer(dir.path(), writer + 1));
    }
    std::vector<pid_t> readers;
    for (int reader = 0; reader < 2; ++reader) {
        readers.push_back(start_reader(entry, stop));
    }
    std::mt19937 random(20261223);
    int kills = 0;
    const auto end = std::chrono::steady_clock::now() + longest_duration;
    while (kills < kills_wanted && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 5000)(random)));
        const int victim = std::uniform_int_distribution<int>(0, writer_count - 1)(random);
        ::kill(writers[victim], SIGKILL);
        ::waitpid(writers[victim], nullptr, 0);
        writers[victim] = start_writer(dir.path(), victim + 1);
        ++kills;
    }
    for (const pid_t writer : writers) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    std::ofstream(stop).close();
    for (const pid_t reader : readers) {
        EXPECT_EQ(exit_status(reader), 0) << "a reader saw a partial, empty or missing entry";
    }
    EXPECT_EQ(kills, kills_wanted);
    const util::FileRead last = util::read_regular_file(entry.string(), Lumenta::PStore::max_entry_bytes);
    EXPECT_TRUE(last.read() && is_whole_entry(last.text)) << last.text;
}

}  // namespace
