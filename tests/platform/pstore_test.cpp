// Persistent store: round trip, key checks, atomic replacement and failure reports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

#include "block_harness.h"
#include "lumenta/pstore.h"

namespace {

namespace fs = std::filesystem;
using Lumenta::BlockConfiguration;
using json = nlohmann::json;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_text(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ino_t inode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

BlockConfiguration gains(double r, double g, double b) { return BlockConfiguration(json{{"gains", {r, g, b}}}); }

TEST(PStore, StoresOneJsonObjectFilePerKeyAndLoadsItBack) {
    lumenta_test::TempDir dir;
    Lumenta::PStore store(dir.path().string());
    EXPECT_EQ(store.get_path(), dir.path().string());
    store.store("wb_hold", gains(1.5, 1.0, 2.25));

    EXPECT_EQ(store.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1.5, 1.0, 2.25}));
    std::ifstream file(dir.path() / "wb_hold.json");
    EXPECT_EQ(json::parse(read_text(file)), json::parse(R"({"gains": [1.5, 1.0, 2.25]})"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PStore, ReplacesAnEntryByRenameSoAReaderKeepsTheOldWholeFile) {
    lumenta_test::TempDir dir;
    Lumenta::PStore store(dir.path().string());
    store.store("wb_hold", gains(1.0, 1.0, 1.0));
    const fs::path entry = dir.path() / "wb_hold.json";
    std::ifstream reader(entry);
    const ino_t old_inode = inode_of(entry);

    store.store("wb_hold", gains(2.0, 1.0, 3.0));
    EXPECT_NE(inode_of(entry), old_inode);
    EXPECT_EQ(json::parse(read_text(reader)), gains(1.0, 1.0, 1.0).tree());
    EXPECT_EQ(store.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{2.0, 1.0, 3.0}));
}

TEST(PStore, RefusesKeysOutsideTheAllowedCharacters) {
    lumenta_test::TempDir dir;
    Lumenta::PStore store((dir.path() / "store").string());
    for (const char* key : {"", ".hidden", "..", "a/b", "../escape", "a b", "tab\t", "caf\xc3\xa9", "semi;colon"}) {
        EXPECT_THROW(store.store(key, gains(1, 1, 1)), std::invalid_argument) << key;
        EXPECT_THROW(store.load(key), std::invalid_argument) << key;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "store"));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.json"));

    store.store("Az09_.-x", gains(1, 2, 3));
    EXPECT_TRUE(fs::exists(dir.path() / "store" / "Az09_.-x.json"));
}

TEST(PStore, AStaleTemporaryFileDoesNotBlockAWrite) {
    lumenta_test::TempDir dir;
    write_text(dir.path() / "wb_hold.json.tmp", "{\"gains\": [9");
    Lumenta::PStore store(dir.path().string());
    store.store("wb_hold", gains(1.0, 2.0, 3.0));
    EXPECT_EQ(store.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_FALSE(fs::exists(dir.path() / "wb_hold.json.tmp"));
}

TEST(PStore, CreatesAMissingDirectory) {
    lumenta_test::TempDir dir;
    const fs::path nested = dir.path() / "a" / "b";
    Lumenta::PStore store(nested.string());
    store.store("k", BlockConfiguration{{"x", 1.0}});
    EXPECT_TRUE(fs::is_regular_file(nested / "k.json"));
    EXPECT_EQ(store.load("k").getDouble("x"), 1.0);
}

TEST(PStore, StoreFailuresAreSystemErrorsNamingThePath) {
    lumenta_test::TempDir dir;
    write_text(dir.path() / "plain_file", "x");
    Lumenta::PStore under_file((dir.path() / "plain_file" / "store").string());
    try {
        under_file.store("k", gains(1, 1, 1));
        FAIL() << "store under a regular file succeeded";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("plain_file"), std::string::npos) << e.what();
    }

    // The entry's name is taken by a directory: the rename fails and no temporary file stays.
    fs::create_directories(dir.path() / "k.json");
    Lumenta::PStore store(dir.path().string());
    EXPECT_THROW(store.store("k", gains(1, 1, 1)), std::system_error);
    EXPECT_FALSE(fs::exists(dir.path() / "k.json.tmp"));
}

TEST(PStore, LoadThrowsForAnAbsentUnreadableOrNonObjectEntry) {
    lumenta_test::TempDir dir;
    Lumenta::PStore store(dir.path().string());
    write_text(dir.path() / "list.json", "[1, 2]");
    write_text(dir.path() / "broken.json", "{\"gains\": [1,");
    write_text(dir.path() / "empty.json", "");
    fs::create_directories(dir.path() / "dir.json");
    for (const char* key : {"absent", "list", "broken", "empty", "dir"}) {
        EXPECT_THROW(store.load(key), std::runtime_error) << key;
    }
}

TEST(PStore, ProcessStoreFollowsTheChosenDirectory) {
    EXPECT_EQ(Lumenta::PStore::process_store().get_path(), "./pstore");
    {
        lumenta_test::ScopedPStore scoped;
        EXPECT_EQ(Lumenta::PStore::process_store().get_path(), scoped.path().string());
        Lumenta::PStore::process_store().store("wb_hold", gains(1, 1, 1));
        EXPECT_TRUE(fs::exists(scoped.path() / "wb_hold.json"));
    }
    EXPECT_EQ(Lumenta::PStore::process_store().get_path(), "./pstore");
}

}  // namespace
