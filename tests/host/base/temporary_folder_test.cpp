// Tests of the temporary folder: fresh and empty, distinct per instance, removed with its contents.
#include "base/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Follows a TemporaryFolder from its constructor, which creates the folder, to its destructor,
// which removes it with its contents. The path is copied out first so it can still be checked once
// the object is gone.
TEST(TemporaryFolderTest, IsAFreshEmptyFolderRemovedWithAllItHolds) {
    std::filesystem::path kept;
    {
        const host::TemporaryFolder folder("lumenta-folder-test-");
        kept = folder.path();
        ASSERT_TRUE(std::filesystem::is_directory(kept));
        EXPECT_TRUE(std::filesystem::is_empty(kept));
        EXPECT_EQ(kept.filename().string().rfind("lumenta-folder-test-", 0), 0u);
        std::filesystem::create_directory(kept / "inner");
        std::ofstream(kept / "inner" / "file.txt") << "text";
        // Made while the first folder still exists, so the same prefix must yield another name.
        const host::TemporaryFolder other("lumenta-folder-test-");
        EXPECT_NE(other.path(), kept);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TemporaryFolderTest, AnUncreatablePrefixIsAnErrorNamingThePattern) {
    try {
        const host::TemporaryFolder folder("no-such-folder/inside-");
        FAIL() << "created " << folder.path();
    } catch (const std::runtime_error& error) {
        // The expected message shows the name with its X placeholders still in it, since no folder
        // was made to give them real characters.
        EXPECT_NE(std::string(error.what()).find("no-such-folder/inside-XXXXXX"), std::string::npos) << error.what();
    }
}

}  // namespace
