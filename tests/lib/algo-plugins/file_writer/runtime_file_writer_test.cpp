// Tests of the "RuntimeFileWriter" block: the exact file it writes, and when the file is deleted.
#include "file_writer/runtime_file_writer.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "lumenta_util/atomic_file.h"

namespace {

namespace fs = std::filesystem;

using lumenta_test::read_file;

// Truncates a file that is already there and writes in binary mode, so the bytes arrive unchanged.
// The stream closes on return, which puts the text on disk before a test builds its writer.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Construction alone writes the file, so its result can be checked as soon as this returns. The
// owning pointer lets a test choose the moment of destruction with reset(), and construction
// errors pass through to the caller.
std::unique_ptr<RuntimeFileWriter> make_writer(const fs::path& file, const nlohmann::json& data) {
    const Lumenta::BlockConfiguration config(nlohmann::json{{"file_name", file.string()}, {"data", data}});
    return std::make_unique<RuntimeFileWriter>("writer", config);
}

// Counts direct entries only, hidden ones included, and does not descend. A leftover temporary
// file raises the count, whereas a file inside a subdirectory does not.
std::size_t entries_in(const fs::path& directory) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

struct BytesCase {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters,
    // digits and underscores.
    const char* label;
    nlohmann::json data;
    // Compared byte for byte: two spaces of indentation and no newline after the last brace.
    std::string expected;
};

class RuntimeFileWriterBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(RuntimeFileWriterBytes, WritesExactlyThePrettyPrintedData) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    // The writer has to outlive the checks below, because its destruction deletes the file.
    auto writer = make_writer(file, GetParam().data);
    EXPECT_EQ(read_file(file), GetParam().expected);
    EXPECT_EQ(entries_in(dir.path()), 1u) << "only the file itself, no temporary left behind";
}

// The less obvious rows: an empty object is written as null, not {}. Keys come out in byte order,
// so "B" (0x42) precedes "a" (0x61). A list that mixes 1.5 and 2 is written as doubles, giving
// 2.0, while a list of whole numbers stays 1 and -2. A dot in a key is kept as part of the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFileWriterBytes,
    testing::Values(
        BytesCase{"example", {{"b", 2}, {"a", "x y"}, {"v", {1.5, 2}}},
                  "{\n  \"a\": \"x y\",\n  \"b\": 2,\n  \"v\": [\n    1.5,\n    2.0\n  ]\n}"},
        BytesCase{"no_entries", nlohmann::json::object(), "null"},
        BytesCase{"byte_order_of_keys", {{"b", 1}, {"a", 2}, {"B", 3}}, "{\n  \"B\": 3,\n  \"a\": 2,\n  \"b\": 1\n}"},
        BytesCase{"empty_list", {{"e", nlohmann::json::array()}}, "{\n  \"e\": []\n}"},
        BytesCase{"int_and_doubles", {{"i", 7}, {"d", 7.0}, {"t", 0.1}},
                  "{\n  \"d\": 7.0,\n  \"i\": 7,\n  \"t\": 0.1\n}"},
        BytesCase{"bools_and_lists",
                  {{"f", false}, {"n", {1, -2}}, {"s", {"p", "q"}}, {"w", {true, false}}},
                  "{\n  \"f\": false,\n  \"n\": [\n    1,\n    -2\n  ],\n  \"s\": [\n    \"p\",\n    \"q\"\n  ],\n"
                  "  \"w\": [\n    true,\n    false\n  ]\n}"},
        BytesCase{"non_ascii_and_dotted_key", {{"x.y", "gr\xC3\xBCn"}}, "{\n  \"x.y\": \"gr\xC3\xBCn\"\n}"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.label); });

TEST(RuntimeFileWriter, ReplacesAnExistingFileAndDeletesItOnDestruction) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    // Longer than the new text, so overwriting in place without truncation would leave a tail and
    // fail the comparison.
    write_file(file, "an older and much longer content than the new one");
    auto writer = make_writer(file, {{"a", 1}});
    EXPECT_EQ(read_file(file), "{\n  \"a\": 1\n}");
    writer.reset();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// Nested objects and null are not accepted as entry values. The constructor throws, so no
// destructor of the block runs afterwards, and the old file has to be removed on the failure path
// itself.
TEST(RuntimeFileWriter, UnknownEntryTypeFailsAndDeletesAnExistingFile) {
    struct Case {
        nlohmann::json data;
        const char* error;
    };
    // In the first row the valid entry "a" sorts before the bad entry "n", which shows that one
    // good entry does not save the file and that the message names the bad key.
    const Case cases[] = {
        {{{"a", 1}, {"n", {{"x", 1}}}}, "Unknown type for param = n"},
        {{{"z", nullptr}}, "Unknown type for param = z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        lumenta_test::TempDir dir;
        const fs::path file = dir.path() / "runtime.json";
        write_file(file, "old");
        try {
            make_writer(file, c.data);
            ADD_FAILURE() << "construction succeeded";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(entries_in(dir.path()), 0u);
    }
}

// The value is a string and so passes the entry type check; the failure comes later, when the JSON
// library serializes it and meets 0xFF, a byte that cannot occur in UTF-8. The old file must go in
// this case too.
TEST(RuntimeFileWriter, InvalidUtf8FailsInTheSerializerAndDeletesTheFile) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    write_file(file, "old");
    EXPECT_THROW(make_writer(file, {{"s", "bad \xFF byte"}}), nlohmann::json::type_error);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// Either key missing is a configuration error and throws, unlike a failed write, which is only
// logged. The exception type is left open. Even with a valid file name, missing data must leave
// nothing in the directory.
TEST(RuntimeFileWriter, MissingFileNameOrDataFailsConstruction) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    const Lumenta::BlockConfiguration no_name(nlohmann::json{{"data", {{"a", 1}}}});
    const Lumenta::BlockConfiguration no_data(nlohmann::json{{"file_name", file.string()}});
    EXPECT_ANY_THROW(RuntimeFileWriter("writer", no_name));
    EXPECT_ANY_THROW(RuntimeFileWriter("writer", no_data));
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// The parent directory is not created for the caller. Construction still succeeds, so the log line
// is the sole sign that no file was written.
TEST(RuntimeFileWriter, FileInAMissingDirectoryIsLoggedAndTheBlockIsMade) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "missing" / "runtime.json";
    lumenta_test::LogCapture log;
    auto writer = make_writer(file, {{"a", 1}});
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    EXPECT_TRUE(log.contains("cannot write " + file.string()));
    // Destruction has to cope with a file that never came into being.
    writer.reset();
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// Such a path names no file, so nothing beside it is created or replaced either.
TEST(RuntimeFileWriter, PathEndingInASeparatorIsNotWritten) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path().string() + "/";
    // Occupying the temporary path in advance exposes a write attempt: a block that went ahead
    // would overwrite or remove this file.
    const fs::path beside = util::temporary_path_for(file.string());
    write_file(beside, "someone else's");
    lumenta_test::LogCapture log;
    auto writer = make_writer(file, {{"a", 1}});
    EXPECT_TRUE(log.contains("cannot write " + file.string()));
    EXPECT_EQ(read_file(beside), "someone else's");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A path naming a non-empty directory can be neither written nor deleted.
TEST(RuntimeFileWriter, RefusedDeletionIsLoggedAndNotFatal) {
    lumenta_test::TempDir dir;
    const fs::path target = dir.path() / "occupied";
    fs::create_directory(target);
    write_file(target / "kept", "kept");
    lumenta_test::LogCapture log;

    auto writer = make_writer(target, {{"a", 1}});
    EXPECT_TRUE(log.contains("cannot write " + target.string()));
    // Destructors do not let exceptions out by default; one that escaped would end the process.
    // The refused deletion therefore has to be handled inside the block.
    EXPECT_NO_THROW(writer.reset());

    bool deletion_logged = false;
    // Other lines may be in the log as well, so the deletion line is searched for and only its
    // level is checked.
    for (const Lumenta::LogLine& line : log.take()) {
        if (line.text.find("cannot delete " + target.string()) != std::string::npos) {
            deletion_logged = true;
            EXPECT_EQ(line.level, 2);
        }
    }
    EXPECT_TRUE(deletion_logged);
    EXPECT_EQ(read_file(target / "kept"), "kept");
    // The one entry is the directory itself, as the file inside it is not counted.
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A disk that takes no more bytes (here: a file-size limit below the file): the line gives the
// reason, and the old file goes, so that no reader takes it for the current configuration.
TEST(RuntimeFileWriter, FileThatCannotBeWrittenIsLoggedWithTheReasonAndTheOldOneRemoved) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    write_file(file, "old");
    lumenta_test::LogCapture log;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, the source of "File too large". This must
    // happen before the limit is lowered.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The entry name alone has 17 characters, so the text cannot fit in 16 bytes. Only the soft
    // limit changes, which lets the process raise it again without privileges.
    limited.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto writer = make_writer(file, {{"a long entry name", "a value longer than the limit"}});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler apply to the whole process, so both are restored before the checks. The
    // limit goes first: with the default handler back and the limit still low, a large write would
    // end the test program.
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_TRUE(log.contains("cannot write " + file.string() + ": File too large"));
    EXPECT_TRUE(log.contains("removed the previous " + file.string()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(entries_in(dir.path()), 0u) << "no temporary left behind";
}

// The file is written once: a reconfigure that would change its data or its path is refused
// with the key named, the file keeps its contents; the same keys again are accepted.
TEST(RuntimeFileWriter, ReconfigureOfDataOrFileNameIsRefusedAndTheFileKept) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    auto writer = make_writer(file, {{"a", 1}});
    struct Case {
        nlohmann::json config;
        const char* named;  // null: accepted
    };
    // A key that is left out counts as unchanged, so the last row is accepted without file_name.
    // The second row repeats the path and changes only the data; the third repeats the data and
    // changes only the path.
    const Case cases[] = {
        {{{"data", {{"a", 2}}}}, "\"data\" is written once"},
        {{{"file_name", file.string()}, {"data", {{"a", 1}, {"b", true}}}}, "\"data\" is written once"},
        {{{"file_name", (dir.path() / "other.json").string()}, {"data", {{"a", 1}}}}, "\"file_name\" is written once"},
        {{{"file_name", file.string()}, {"data", {{"a", 1}}}}, nullptr},
        {{{"data", {{"a", 1}}}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.dump());
        const Lumenta::BlockConfiguration config(c.config);
        if (c.named == nullptr) {
            EXPECT_NO_THROW(writer->reconfigure(config, Lumenta::BlockConfiguration()));
        } else {
            try {
                writer->reconfigure(config, Lumenta::BlockConfiguration());
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& error) {
                const std::string text = error.what();
                EXPECT_NE(text.find(c.named), std::string::npos) << text;
                // The message gives the path of the file already written, even in the row that
                // asks for other.json.
                EXPECT_NE(text.find(file.string()), std::string::npos) << text;
            }
        }
        // One writer serves all rows, so the file is checked after each. A count of 1 also proves
        // that other.json was not created.
        EXPECT_EQ(read_file(file), "{\n  \"a\": 1\n}");
        EXPECT_EQ(entries_in(dir.path()), 1u);
    }
}

// The block writes no directory, so it deletes none, not even an empty one at its path.
TEST(RuntimeFileWriter, EmptyDirectoryAtThePathIsKept) {
    // The trailing separator is tried as well, because the path then has no file name part.
    for (const std::string suffix : {"", "/"}) {
        lumenta_test::TempDir dir;
        const fs::path target = dir.path() / "empty";
        fs::create_directory(target);
        lumenta_test::LogCapture log;
        // Builds and destroys the block in one statement: the write fails against the directory,
        // then the destructor reaches its deletion step.
        make_writer(target.string() + suffix, {{"a", 1}}).reset();
        // std::filesystem::remove would delete an empty directory without an error, so keeping it
        // cannot be left to the system, as it can for a directory with contents.
        EXPECT_TRUE(fs::is_directory(target)) << "path " << target.string() + suffix;
        EXPECT_TRUE(log.contains("cannot delete " + target.string() + suffix));
        EXPECT_EQ(entries_in(dir.path()), 1u);
    }
}

}  // namespace

namespace {

// If the temporary file were opened through the link, the new text would land in the victim. The
// victim must keep its contents and the finished path must be a regular file, not the link moved
// into place.
TEST(RuntimeFileWriter, LinkPlantedAtTheTemporaryPathIsNotFollowed) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    const fs::path victim = dir.path() / "victim";
    write_file(victim, "keep me");
    fs::create_symlink(victim, util::temporary_path_for(file.string()));

    auto writer = make_writer(file, {{"a", 1}});

    EXPECT_EQ(read_file(file), "{\n  \"a\": 1\n}");
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(file));
}

// Here the link sits at the final path. Writing through it would change the victim, so the link
// itself has to give way to a new file.
TEST(RuntimeFileWriter, LinkPlantedAtTheFilePathIsReplacedNotFollowed) {
    lumenta_test::TempDir dir;
    const fs::path file = dir.path() / "runtime.json";
    const fs::path victim = dir.path() / "victim";
    write_file(victim, "keep me");
    fs::create_symlink(victim, file);

    auto writer = make_writer(file, {{"a", 1}});

    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(read_file(file), "{\n  \"a\": 1\n}");
}

}  // namespace
