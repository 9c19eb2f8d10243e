// Tests of the one output rule: regular files replaced whole, devices and FIFOs written in place, links followed.
#include "base/output_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "block_harness.h"
#include "lumenta_util/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using host::base::OutputKind;

// Exercises output_kind, write_output_file and the OutputFile class on real files, links and FIFOs
// in a temporary folder. This helper takes the text through write_output_file, so the tests also
// lay down their starting files with the code they check. Counting folder entries afterwards is
// how they notice a temporary that was left behind.
void write(const fs::path& path, const std::string& text) { host::base::write_output_file(path.string(), text); }

TEST(OutputFile, KindOfEachPath) {
    lumenta_test::TempDir dir;
    write(dir.path() / "regular", "x");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);
    fs::create_directories(dir.path() / "folder");
    fs::create_symlink("regular", dir.path() / "link");
    // No file called nowhere is made, so this link leads to nothing. It is refused below, while
    // the plain missing name "new" is accepted as a file to create.
    fs::create_symlink("nowhere", dir.path() / "dangling");
    const struct {
        std::string path;
        OutputKind kind;
    } cases[] = {
        {"-", OutputKind::standard_output},
        {"/dev/stdout", OutputKind::standard_output},
        {(dir.path() / "regular").string(), OutputKind::replaced},
        {(dir.path() / "new").string(), OutputKind::replaced},
        {(dir.path() / "link").string(), OutputKind::replaced},
        {(dir.path() / "fifo").string(), OutputKind::in_place},
        {"/dev/null", OutputKind::in_place},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::base::output_kind(c.path), c.kind) << c.path;
    }
    for (const std::string refused : {"folder", "dangling", "folder/"}) {
        EXPECT_THROW(host::base::output_kind((dir.path() / refused).string() + (refused == "folder/" ? "/" : "")),
                     std::runtime_error)
            << refused;
    }
}

TEST(OutputFile, ReplacesARegularFileWholeAndKeepsALinkALink) {
    lumenta_test::TempDir dir;
    fs::create_directories(dir.path() / "real");
    write(dir.path() / "real" / "out.txt", "old");
    // A relative link target is resolved from the folder that holds the link, so this leads into
    // real whatever the working folder is.
    fs::create_symlink("real/out.txt", dir.path() / "out.txt");
    write(dir.path() / "out.txt", "new");
    // Renaming a temporary onto the link's own path would turn the link into a regular file; the
    // replacement has to happen at the path the link leads to.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "out.txt"));
    EXPECT_EQ(lumenta_test::read_file(dir.path() / "real" / "out.txt"), "new");
    // Nothing but the target is left in either folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator()), 1);
    // The two entries are the folder real and the link; a temporary made beside the link would be
    // a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(OutputFile, AnUncommittedFileLeavesTheOldOneAndNoTemporary) {
    lumenta_test::TempDir dir;
    write(dir.path() / "out.txt", "old");
    {
        // The inner block ends the object's life before the checks, so they see what its
        // destructor leaves after a write that was never completed.
        host::base::OutputFile file((dir.path() / "out.txt").string());
        ASSERT_TRUE(file.write("half"));
    }
    EXPECT_EQ(lumenta_test::read_file(dir.path() / "out.txt"), "old");
    // One entry is the old file itself, so the half-written text has left nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputFile, WritesAFifoInPlace) {
    lumenta_test::TempDir dir;
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing normally blocks until someone opens it for reading, so the reader
    // needs a thread of its own, started before the write. It sees the end of the text when the
    // writer closes its end.
    std::thread reader([&] { received = lumenta_test::read_file(fifo); });
    write(fifo, "through the pipe");
    // The join must come before received is looked at: the thread fills that string by reference,
    // and reading it earlier would be a data race.
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    // Replacing by rename would have left a regular file under this name.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(OutputFile, RemovesOnlyStaleTemporariesOfKilledWriters) {
    lumenta_test::TempDir dir;
    const fs::path target = dir.path() / "out.jsonl";
    // Both names are the target's name followed by two numbers and .tmp, the form under which
    // leftovers are recognised.
    const fs::path killed = dir.path() / "out.jsonl.99999997-1.tmp";
    const fs::path recent = dir.path() / "out.jsonl.99999996-1.tmp";
    write(killed, "left by a killed run");
    write(recent, "a writer's, just now");
    // Dated one minute past the stale age. This has to follow the write, which sets a fresh time,
    // and precede the write of the target, which does the removing. The other file keeps its fresh
    // time and so must survive, as its writer may still be at work.
    fs::last_write_time(killed, fs::file_time_type::clock::now() - util::stale_temporary_age - std::chrono::minutes(1));
    write(target, "new");
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(recent));
}

}  // namespace
