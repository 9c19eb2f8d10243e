// Tests of reading a whole file: its exact bytes, and refusals of what is no readable file.
#include "base/text_file.h"

#include <gtest/gtest.h>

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

TEST(TextFileTest, AMissingFileOrAFolderCannotBeOpened) {
    const lumenta_test::TempDir folder;
    for (const auto& path : {folder.path() / "missing.json", folder.path()}) {
        try {
            host::read_text(path);
            ADD_FAILURE() << path;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "cannot open the file") << path;
        }
    }
}

}  // namespace
