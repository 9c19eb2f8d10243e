// Tests of reading a whole file: its exact bytes, and refusals of what is no readable file.
#include "base/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "block_harness.h"

namespace {

TEST(TextFileTest, GivesTheWholeTextAsItIs) {
    const lumenta_test::TempDir folder;
    const std::string text = "{\"a\": 1}\r\n\n  last line without newline";
    std::ofstream(folder.path() / "f.json", std::ios::binary) << text;
    EXPECT_EQ(host::read_text(folder.path() / "f.json"), text);
    std::ofstream(folder.path() / "empty.json");
    EXPECT_EQ(host::read_text(folder.path() / "empty.json"), "");
}

// A folder is refused by the one input rule, which says what it is; the message leaves the
// file's name to the caller.
TEST(TextFileTest, AMissingFileCannotBeOpenedAndAFolderIsRefused) {
    const lumenta_test::TempDir folder;
    const struct {
        std::filesystem::path path;
        const char* message;
    } cases[] = {{folder.path() / "missing.json", "cannot open the file"}, {folder.path(), "a folder, not a file"}};
    for (const auto& c : cases) {
        try {
            host::read_text(c.path);
            ADD_FAILURE() << c.path;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message) << c.path;
        }
    }
}

}  // namespace
