// Tests of the atomic file replacement: unique temporaries, links never followed, concurrent writers, stale cleanup.
#include "lumenta_util/atomic_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "block_harness.h"

namespace {

namespace fs = std::filesystem;

using lumenta_test::read_file;

// The stream is a temporary, so the file is flushed and closed before the function returns and the
// next step sees the whole text.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Counts the entries directly in the folder, whatever their kind, so a leftover temporary shows up
// as one entry too many.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporary) {
    lumenta_test::TempDir dir;
    const fs::path target = dir.path() / "target";
    write_file(target, "old");
    // The second pass writes the same text again, so what it adds is the flushing path of
    // Durability::synced, not a change of content.
    for (const auto durability : {util::Durability::none, util::Durability::synced}) {
        const util::ReplaceResult result = util::replace_file_atomically(target.string(), "new", durability);
        EXPECT_TRUE(result.replaced());
        EXPECT_EQ(read_file(target), "new");
        EXPECT_EQ(entries_in(dir.path()), 1u);
    }
}

TEST(AtomicFile, TemporaryNameHoldsTheProcessAndThread) {
    const std::string own = util::temporary_path_for("/d/f");
    EXPECT_EQ(own, "/d/f." + std::to_string(::getpid()) + "-" + std::to_string(::gettid()) + ".tmp");
    std::string other;
    // The join comes before the comparison, so `other` is fully written when it is read. Both
    // names share the process id and differ in the thread id alone.
    std::thread([&] { other = util::temporary_path_for("/d/f"); }).join();
    EXPECT_NE(other, own);
}

// A link at the temporary's name is removed, not followed; one at the target is replaced.
TEST(AtomicFile, LinksArePlantedInVain) {
    for (const bool at_temporary : {true, false}) {
        lumenta_test::TempDir dir;
        const fs::path target = dir.path() / "target";
        const fs::path victim = dir.path() / "victim";
        write_file(victim, "keep me");
        // The planted name is the one the replacement will use only because both calls run on this
        // thread; from another thread the link would sit at an unused name.
        fs::create_symlink(victim, at_temporary ? fs::path(util::temporary_path_for(target.string())) : target);
        EXPECT_TRUE(util::replace_file_atomically(target.string(), "new").replaced());
        EXPECT_EQ(read_file(victim), "keep me");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(read_file(target), "new");
    }
}

// Each case stops at a different point: a missing parent folder fails the open, a trailing slash
// is refused before any file is touched, and a folder that is not empty cannot be replaced by a
// file, so there the finished temporary stays.
TEST(AtomicFile, FailuresNameTheirStep) {
    lumenta_test::TempDir dir;
    fs::create_directory(dir.path() / "occupied");
    write_file(dir.path() / "occupied" / "kept", "kept");
    const struct {
        std::string path;
        util::ReplaceResult::Failure failure;
        bool temporary_stays;
    } cases[] = {
        {(dir.path() / "missing" / "f").string(), util::ReplaceResult::cannot_create, false},
        {dir.path().string() + "/", util::ReplaceResult::cannot_create, false},
        {(dir.path() / "occupied").string(), util::ReplaceResult::cannot_rename, true},
    };
    for (const auto& c : cases) {
        const util::ReplaceResult result = util::replace_file_atomically(c.path, "text");
        EXPECT_EQ(result.failure, c.failure) << c.path;
        EXPECT_NE(result.error, 0) << c.path;
        // For the path ending in a slash this name lies inside the folder, so the check shows that
        // nothing was created there.
        EXPECT_EQ(fs::exists(util::temporary_path_for(c.path)), c.temporary_stays) << c.path;
    }
    EXPECT_EQ(read_file(dir.path() / "occupied" / "kept"), "kept");
}

// Writers on several threads replace one target while a reader watches it: every read sees one
// writer's whole text, and no writer fails because of another.
TEST(AtomicFile, ConcurrentWritersOfOneTargetNeverCollide) {
    lumenta_test::TempDir dir;
    const fs::path target = dir.path() / "target";
    // Each writer repeats one letter, 'a' for writer 0 up to 'd' for writer 3, so a mixture of two
    // texts shows as a second letter.
    const auto text_of = [](int writer) { return std::string(1000, static_cast<char>('a' + writer)); };
    // The target exists before the reader starts, so a whole text is there to find from the first
    // read on.
    write_file(target, text_of(0));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> torn_reads{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        // `writer` is captured by value because the loop changes it while the threads run; the
        // rest is captured by reference and outlives the joins below.
        writers.emplace_back([&, writer] {
            for (int i = 0; i < 300; ++i) {
                failures += util::replace_file_atomically(target.string(), text_of(writer)).replaced() ? 0 : 1;
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            const std::string text = read_file(target);
            // The size is tested first, so text[0] is looked at only in a text of 1000 characters.
            const bool whole = text.size() == 1000 && text.find_first_not_of(text[0]) == std::string::npos;
            torn_reads += whole ? 0 : 1;
        }
    });
    for (auto& writer : writers) {
        writer.join();
    }
    // Set only after all the writers are joined, so the reader keeps watching until the last of
    // the 1200 replacements is done.
    stop = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn_reads, 0);
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Only names of the temporary pattern of this target that have been still for the bound go.
TEST(AtomicFile, StaleTemporariesOfTheTargetAreRemoved) {
    lumenta_test::TempDir dir;
    const fs::path target = dir.path() / "entry.json";
    // One minute beyond the bound of ten, so these files are eleven minutes old and clearly past
    // it.
    const auto old = fs::file_time_type::clock::now() - util::stale_temporary_age - std::chrono::minutes(1);
    // Only the first name passes every test: its process id is above the largest one Linux gives
    // out, so no such writer can run. The others fail by a wrong ending, a missing or non-digit
    // part, another target's name, or, for 789-1, by being fresh.
    const struct {
        const char* name;
        bool stale;
        bool removed;
    } cases[] = {
        {"entry.json.99999999-456.tmp", true, true},   {"entry.json.123-456.tmp.x", true, false},
        {"entry.json.123-456.tmp2", true, false}, {"entry.json.tmp", true, false},
        {"entry.json.12a-456.tmp", true, false},  {"entry.json.123456.tmp", true, false},
        {"other.json.123-456.tmp", true, false},  {"entry.json.789-1.tmp", false, false},
        {"entry.json", true, false},
    };
    for (const auto& c : cases) {
        write_file(dir.path() / c.name, "x");
        if (c.stale) {
            fs::last_write_time(dir.path() / c.name, old);
        }
    }
    EXPECT_EQ(util::remove_stale_temporaries(target.string()), 1u);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
    }
}

// A writer that still runs keeps its temporary however old; a killed writer's folder goes whole.
TEST(AtomicFile, TemporariesOfRunningWritersStayAndStaleFoldersGoWhole) {
    lumenta_test::TempDir dir;
    const fs::path target = dir.path() / "out";
    const auto old = fs::file_time_type::clock::now() - util::stale_temporary_age - std::chrono::minutes(1);
    // Only the process id decides whether a writer runs, so the thread id 1 need not belong to
    // this process.
    const fs::path running = dir.path() / ("out." + std::to_string(::getpid()) + "-1.tmp");
    const fs::path killed = dir.path() / "out.99999998-1.tmp";
    write_file(running, "x");
    fs::create_directories(killed / "set");
    write_file(killed / "set" / "pipeline.json", "{}");
    fs::last_write_time(running, old);
    // Set after the folder is filled, because creating `set` in it renews its modification time.
    // The age of what it holds is not looked at.
    fs::last_write_time(killed, old);
    // The folder counts once, although a subfolder and a file go with it.
    EXPECT_EQ(util::remove_stale_temporaries(target.string()), 1u);
    EXPECT_TRUE(fs::exists(running));
    EXPECT_FALSE(fs::exists(killed));
}

}  // namespace
