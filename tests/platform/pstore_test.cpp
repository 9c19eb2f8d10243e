// Persistent store: round trip, key checks, atomic replacement and failure reports.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "lumenta/platform_context.h"
#include "lumenta/pstore.h"
#include "lumenta_util/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using Lumenta::BlockConfiguration;
using json = nlohmann::json;

// Exercises a persistent store against real temporary folders, plus snapshots that hold the same
// entries in memory. Tests plant files, FIFOs, links or directories, call store and load, and then
// check the outcome through the store, the filesystem, or the log lines captured in a context
// owned by the test. Bad keys are expected as std::invalid_argument, while failed writes and
// unusable entries come out as std::system_error or std::runtime_error. Several checks count the
// entries of the folder, so a file added to a test's setup changes the expected number.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_text(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed stat only records a test failure and the function carries on; info is zero-initialised,
// so the caller then gets inode 0 rather than an indeterminate value.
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

    // The gains are exact binary fractions, so the vectors can be compared with == after the trip
    // through JSON text.
    EXPECT_EQ(store.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1.5, 1.0, 2.25}));
    std::ifstream file(dir.path() / "wb_hold.json");
    EXPECT_EQ(json::parse(read_text(file)), json::parse(R"({"gains": [1.5, 1.0, 2.25]})"));
    // One directory entry in total means that the write left no temporary file beside
    // wb_hold.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PStore, ReplacesAnEntryByRenameSoAReaderKeepsTheOldWholeFile) {
    lumenta_test::TempDir dir;
    Lumenta::PStore store(dir.path().string());
    store.store("wb_hold", gains(1.0, 1.0, 1.0));
    const fs::path entry = dir.path() / "wb_hold.json";
    // The stream must be open before the second store. It holds the old file open, so its content
    // survives the replacement and its inode number cannot be reused for the new file, which would
    // defeat the inode comparison below.
    std::ifstream reader(entry);
    const ino_t old_inode = inode_of(entry);

    store.store("wb_hold", gains(2.0, 1.0, 3.0));
    EXPECT_NE(inode_of(entry), old_inode);
    // Nothing was read from the stream before the replacement, so this content comes from the old
    // file and not from an earlier buffer.
    EXPECT_EQ(json::parse(read_text(reader)), gains(1.0, 1.0, 1.0).tree());
    EXPECT_EQ(store.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{2.0, 1.0, 3.0}));
}

TEST(PStore, RefusesKeysOutsideTheAllowedCharacters) {
    lumenta_test::TempDir dir;
    Lumenta::PStore store((dir.path() / "store").string());
    // Covers the empty key, leading dots, path separators, white space, bytes outside ASCII and
    // punctuation. A dot inside a key is allowed, as the accepted key further down shows.
    for (const char* key : {"", ".hidden", "..", "a/b", "../escape", "a b", "tab\t", "caf\xc3\xa9", "semi;colon"}) {
        EXPECT_THROW(store.store(key, gains(1, 1, 1)), std::invalid_argument) << key;
        EXPECT_THROW(store.load(key), std::invalid_argument) << key;
    }
    // The folder is still absent, so neither constructing the store nor a refused key creates it.
    EXPECT_FALSE(fs::exists(dir.path() / "store"));
    // Seen from the store folder, "../escape" would land here, one level up.
    EXPECT_FALSE(fs::exists(dir.path() / "escape.json"));

    store.store("Az09_.-x", gains(1, 2, 3));
    EXPECT_TRUE(fs::exists(dir.path() / "store" / "Az09_.-x.json"));
}

// Another writer's temporary is left alone unless it has not changed for the stale bound.
TEST(PStore, OnlyStaleTemporaryFilesOfOtherWritersAreRemoved) {
    lumenta_test::TempDir dir;
    const fs::path stale = dir.path() / "wb_hold.json.99999-99999.tmp";
    const fs::path fresh = dir.path() / "wb_hold.json.99998-99998.tmp";
    write_text(stale, "{\"gains\": [9");
    write_text(fresh, "{\"gains\": [8");
    // The extra minute puts the file clearly past the age limit, while the other temporary keeps
    // its current time. The age must be set before the store call, which does the removal.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - util::stale_temporary_age - std::chrono::minutes(1));
    Lumenta::PStore store(dir.path().string());
    store.store("wb_hold", gains(1.0, 2.0, 3.0));
    EXPECT_EQ(store.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
}

TEST(PStore, CreatesAMissingDirectory) {
    lumenta_test::TempDir dir;
    // Both "a" and "a/b" are absent, so the store has to create more than the last level.
    const fs::path nested = dir.path() / "a" / "b";
    Lumenta::PStore store(nested.string());
    store.store("k", BlockConfiguration{{"x", 1.0}});
    EXPECT_TRUE(fs::is_regular_file(nested / "k.json"));
    EXPECT_EQ(store.load("k").getDouble("x"), 1.0);
}

TEST(PStore, StoreFailuresAreSystemErrorsNamingThePath) {
    lumenta_test::TempDir dir;
    write_text(dir.path() / "plain_file", "x");
    // The parent of this folder is a regular file, so the folder can't be created. Construction
    // stands outside the try block because the error is expected from store, not from the
    // constructor.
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
    // The two entries are plain_file and the directory k.json; a third would be a temporary left
    // behind by the failed rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(PStore, LoadThrowsForAnAbsentUnreadableOrNonObjectEntry) {
    lumenta_test::TempDir dir;
    Lumenta::PStore store(dir.path().string());
    write_text(dir.path() / "list.json", "[1, 2]");
    write_text(dir.path() / "broken.json", "{\"gains\": [1,");
    write_text(dir.path() / "empty.json", "");
    fs::create_directories(dir.path() / "dir.json");
    // std::invalid_argument is a std::logic_error, so expecting std::runtime_error also proves
    // that these keys passed the key check and that the entry itself was the cause.
    for (const char* key : {"absent", "list", "broken", "empty", "dir"}) {
        EXPECT_THROW(store.load(key), std::runtime_error) << key;
    }
}

TEST(PStore, ProcessStoreFollowsTheChosenDirectory) {
    // Holds only while no earlier test in this process has left another directory set, which is
    // why tests switch it through ScopedPStore.
    EXPECT_EQ(Lumenta::PStore::process_store().get_path(), "./pstore");
    {
        lumenta_test::ScopedPStore scoped;
        EXPECT_EQ(Lumenta::PStore::process_store().get_path(), scoped.path().string());
        Lumenta::PStore::process_store().store("wb_hold", gains(1, 1, 1));
        EXPECT_TRUE(fs::exists(scoped.path() / "wb_hold.json"));
    }
    // The end of the inner block ran the destructor of ScopedPStore, which sets this path again.
    EXPECT_EQ(Lumenta::PStore::process_store().get_path(), "./pstore");
}

// The store's level-2 lines, taken from a capture in a context of the test's own.
class StoreLines {
public:
    // Both members are built before this body runs, so the context is already in scope when
    // capture starts.
    StoreLines() { context_.log_sink().set_capture(true); }
    Lumenta::PlatformContext& context() { return context_; }
    std::vector<Lumenta::LogLine> take() { return context_.log_sink().take_captured_lines(); }

private:
    Lumenta::PlatformContext context_;
    // Must stay declared after context_: members are destroyed in reverse order, so the scope ends
    // before the context it refers to is gone.
    Lumenta::ContextScope scope_{context_};
};

// Each of these is refused at once (a FIFO would block a plain open for ever) and read as no
// entry, with one level-2 line naming the entry and the reason.
TEST(PStore, EntriesThatAreNoSmallRegularFileAreUnreadableWithOneLine) {
    lumenta_test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.json");
    std::ofstream(dir.path() / "sparse.json").close();
    // Growing the file by resizing sets its length without writing two billion bytes, which keeps
    // the test fast.
    fs::resize_file(dir.path() / "sparse.json", 2'000'000'000);
    // The JSON around the x characters takes 9 bytes, 7 before and 2 after. With the limit of
    // 4096, 4087 characters give a file of exactly 4096 bytes, which must load; the next file has
    // one character more, 4097 bytes, and must be refused.
    write_text(dir.path() / "bound.json", "{\"a\": \"" + std::string(Lumenta::PStore::max_entry_bytes - 9, 'x') + "\"}");
    write_text(dir.path() / "over.json", "{\"a\": \"" + std::string(Lumenta::PStore::max_entry_bytes - 8, 'x') + "\"}");
    const struct {
        const char* key;
        const char* reason;
    } cases[] = {{"fifo", "not a regular file"},
                 {"zero", "not a regular file"},
                 {"sparse", "larger than 4096 bytes"},
                 {"over", "larger than 4096 bytes"}};
    StoreLines lines;
    Lumenta::PStore store(dir.path().string());
    // This load must log nothing, as any line from it would be counted with those of the first
    // case below.
    EXPECT_EQ(store.load("bound").getString("a").size(), Lumenta::PStore::max_entry_bytes - 9);
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(store.load(c.key), std::runtime_error) << c.key;
        // The second load checks that the entry is refused again but not logged again: one line is
        // expected for the pair.
        EXPECT_THROW(store.load(c.key), std::runtime_error) << c.key;
        // The limit covers both loads together, so reading through the huge sparse file would show
        // up as lost time.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.key;
        const auto taken = lines.take();
        ASSERT_EQ(taken.size(), 1u) << c.key;
        EXPECT_EQ(taken[0].level, 2);
        EXPECT_NE(taken[0].text.find(std::string("entry '") + c.key + "'"), std::string::npos) << taken[0].text;
        EXPECT_NE(taken[0].text.find(c.reason), std::string::npos) << taken[0].text;
    }
}

TEST(PStore, AbsentEntryIsNoGainsWithoutALineAndACorruptOneGetsItsLineOnce) {
    lumenta_test::TempDir dir;
    write_text(dir.path() / "broken.json", "{\"gains\": [1,");
    StoreLines lines;
    Lumenta::PStore store(dir.path().string());
    EXPECT_THROW(store.load("absent"), std::runtime_error);
    // An absent entry is a normal state, so it throws without a log line; taking the lines here
    // also keeps the two halves of the test apart.
    EXPECT_TRUE(lines.take().empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(store.load("broken"), std::runtime_error);
    }
    const auto taken = lines.take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(taken[0].text.find("entry 'broken'"), std::string::npos) << taken[0].text;
    EXPECT_NE(taken[0].text.find("not hold a JSON object"), std::string::npos) << taken[0].text;
}

// A refused write is kept for the host and logged once per entry and reason.
TEST(PStore, RefusedWritesAreKeptForTheHostAndLoggedOncePerEntryAndReason) {
    lumenta_test::TempDir dir;
    write_text(dir.path() / "file", "not a directory");
    StoreLines lines;
    // The store's folder is itself a regular file, so each write below fails for the same reason.
    Lumenta::PStore store((dir.path() / "file").string());
    for (const char* key : {"wb_hold", "wb_hold", "wb_manual"}) {
        EXPECT_THROW(store.store(key, gains(1, 1, 1)), std::system_error);
    }
    const auto refused = store.take_refused_writes();
    // Refusals are kept per attempt, three here, while the log gets two lines because the second
    // wb_hold repeats both entry and reason.
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].key, "wb_hold");
    EXPECT_EQ(refused[2].key, "wb_manual");
    EXPECT_NE(refused[0].reason.find("Not a directory"), std::string::npos) << refused[0].reason;
    // Taking the refusals empties the list, so the host gets each one once.
    EXPECT_TRUE(store.take_refused_writes().empty());
    const auto taken = lines.take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].level, 2);
    EXPECT_EQ(taken[0].text, refused[0].reason);
    EXPECT_NE(taken[1].text.find("entry 'wb_manual'"), std::string::npos) << taken[1].text;
}

TEST(PStore, SnapshotStartsFromTheFolderAndKeepsItsWritesInMemory) {
    lumenta_test::TempDir dir;
    Lumenta::PStore(dir.path().string()).store("wb_hold", gains(1, 2, 3));
    write_text(dir.path() / "broken.json", "{");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
    // Has to come before the next write: the values 1, 2, 3 expected later are those the folder
    // held at this moment.
    const Lumenta::PStore snapshot = Lumenta::PStore::snapshot_of(dir.path().string());
    Lumenta::PStore(dir.path().string()).store("wb_hold", gains(7, 7, 7));  // after the snapshot

    // Two copies of one snapshot show that writes stay within the copy that made them: first
    // changes wb_hold and adds wb_manual, and second sees neither.
    Lumenta::PStore first = snapshot;
    Lumenta::PStore second = snapshot;
    EXPECT_TRUE(first.is_snapshot());
    EXPECT_EQ(first.get_path(), dir.path().string());
    EXPECT_EQ(first.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1, 2, 3}));
    first.store("wb_hold", gains(4, 5, 6));
    first.store("wb_manual", gains(1, 1, 1));
    EXPECT_EQ(first.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(second.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1, 2, 3}));
    EXPECT_THROW(second.load("wb_manual"), std::runtime_error);
    // The snapshot was taken despite the corrupt file and the FIFO; they only surface here, when
    // their keys are loaded.
    EXPECT_THROW(second.load("broken"), std::runtime_error);
    EXPECT_THROW(second.load("fifo"), std::runtime_error);
    EXPECT_THROW(first.store("a/b", gains(1, 1, 1)), std::invalid_argument);

    EXPECT_EQ(Lumenta::PStore(dir.path().string()).load("wb_hold").getDoubleVector("gains"),
              (std::vector<double>{7, 7, 7}));
    EXPECT_FALSE(fs::exists(dir.path() / "wb_manual.json"));
    // These are wb_hold.json, broken.json and fifo.json, so the snapshot's writes left nothing in
    // the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    // Taken once: the folder is not read again.
    fs::remove_all(dir.path() / "wb_hold.json");
    EXPECT_EQ(Lumenta::PStore(snapshot).load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1, 2, 3}));
    EXPECT_THROW(Lumenta::PStore::snapshot_of((dir.path() / "missing").string()).load("wb_hold"), std::runtime_error);
}

// Both kinds of store name the path a missing entry would have, and refuse a bad key first.
TEST(PStore, MissingEntryErrorNamesItsPathInEitherKindOfStore) {
    lumenta_test::TempDir dir;
    const std::string folder = dir.path().string();
    // The list copies both stores into const elements, so this loop needs PStore to be copyable
    // and load to be callable on a const store.
    for (const Lumenta::PStore& store : {Lumenta::PStore(folder), Lumenta::PStore::snapshot_of(folder)}) {
        try {
            store.load("wb_manual");
            ADD_FAILURE() << "an absent entry was loaded";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "persistent store: no entry " + folder + "/wb_manual.json");
        }
        EXPECT_THROW(store.load("../wb_manual"), std::invalid_argument);
    }
}

// A throwaway snapshot keeps what it held but drops further writes, still refusing bad keys.
TEST(PStore, SnapshotDiscardingFurtherWritesKeepsItsEntriesAndChecksKeys) {
    Lumenta::PStore store = Lumenta::PStore::snapshot_of("");
    store.store("wb_hold", gains(1, 2, 3));
    // Order matters: the value stored before this call is kept, while the later ones are dropped
    // without an error.
    store.discard_further_writes();
    store.store("wb_hold", gains(4, 5, 6));
    store.store("wb_manual", gains(1, 1, 1));
    EXPECT_EQ(store.load("wb_hold").getDoubleVector("gains"), (std::vector<double>{1, 2, 3}));
    EXPECT_THROW(store.load("wb_manual"), std::runtime_error);
    EXPECT_THROW(store.store("a/b", gains(1, 1, 1)), std::invalid_argument);
}

}  // namespace
