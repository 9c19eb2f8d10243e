// Tests of a folder written whole: filled beside the target, swapped in at the end, never a foreign folder.
#include "base/output_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "block_harness.h"
#include "lumenta_util/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Follows an OutputFolder through its life: the constructor checks the target and gives a separate
// folder at path(), the caller fills that, and commit() puts it in the target's place. Destroying
// the object without commit() discards the new content. The names passed in mark a folder as an
// earlier output, which may be replaced; a folder with other content is refused.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(OutputFolder, ReplacesAnEarlierOutputWholeOnlyAtCommit) {
    lumenta_test::TempDir dir;
    const fs::path out = dir.path() / "out";
    touch(out / "parameters.json");
    touch(out / "old-set" / "pipeline.json");
    {
        // The trailing slash must not change which folder is meant; the second run names the same
        // target without it.
        host::base::OutputFolder folder(out.string() + "/", {"parameters.json"});
        touch(folder.path() / "new-set" / "pipeline.json");
        // Interrupted here: nothing of the new output shows and the old one is whole.
    }
    EXPECT_TRUE(fs::exists(out / "old-set" / "pipeline.json"));
    // Only out itself remains, so the folder filled beside it went away with the object.
    EXPECT_EQ(entries(dir.path()), 1u);
    {
        host::base::OutputFolder folder(out, {"parameters.json"});
        touch(folder.path() / "new-set" / "pipeline.json");
        folder.commit();
    }
    EXPECT_TRUE(fs::exists(out / "new-set" / "pipeline.json"));
    // The old set is gone because the folder is swapped as a whole; new content is not merged into
    // the old.
    EXPECT_FALSE(fs::exists(out / "old-set"));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFolder, RefusesAFolderThatHoldsNoEarlierOutput) {
    lumenta_test::TempDir dir;
    touch(dir.path() / "home" / "notes.txt");
    touch(dir.path() / "file");
    fs::create_directories(dir.path() / "empty");
    // The constructor itself throws, so a wrong target is refused before the caller has produced
    // anything.
    EXPECT_THROW(host::base::OutputFolder(dir.path() / "home", {"parameters.json"}), std::runtime_error);
    EXPECT_THROW(host::base::OutputFolder(dir.path() / "file", {"parameters.json"}), std::runtime_error);
    EXPECT_THROW(host::base::OutputFolder(".", {"parameters.json"}), std::runtime_error);
    EXPECT_TRUE(fs::exists(dir.path() / "home" / "notes.txt"));
    // An empty folder lacks the marker file too, but it holds nothing that could be lost, so it is
    // accepted.
    host::base::OutputFolder empty(dir.path() / "empty", {"parameters.json"});
    empty.commit();
    EXPECT_TRUE(fs::is_directory(dir.path() / "empty"));
}

TEST(OutputFolder, RemovesTheFolderAKilledCommandLeft) {
    lumenta_test::TempDir dir;
    const fs::path left = dir.path() / "out.99999995-1.tmp";
    touch(left / "set" / "pipeline.json");
    // Set after touch, because creating entries inside a folder renews that folder's own time.
    fs::last_write_time(left, fs::file_time_type::clock::now() - util::stale_temporary_age - std::chrono::minutes(1));
    // Constructing the object is enough to clear the stale folder; no commit is needed.
    host::base::OutputFolder folder(dir.path() / "out", {"parameters.json"});
    EXPECT_FALSE(fs::exists(left));
}

}  // namespace
