// Tests of the one input rule: anything but a regular file is refused at once, without blocking.
#include "base/input_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include "block_harness.h"

namespace {

namespace fs = std::filesystem;
using host::base::InputStreaming;

std::string refusal(const fs::path& path, InputStreaming streaming = InputStreaming::no) {
    try {
        host::base::refuse_irregular_input(path.string(), streaming);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(InputFile, RefusesWhatIsNoRegularFileAtOnceNamingWhatItIs) {
    lumenta_test::TempDir dir;
    std::ofstream(dir.path() / "regular") << "x";
    fs::create_symlink("regular", dir.path() / "link");
    fs::create_directories(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);  // no writer: opening it blocking would hang
    EXPECT_EQ(refusal(dir.path() / "regular"), "");
    EXPECT_EQ(refusal(dir.path() / "link"), "");
    EXPECT_EQ(refusal(dir.path() / "missing"), "");  // the reader's own message names it
    EXPECT_NE(refusal(dir.path() / "fifo").find("fifo: a FIFO, not a regular file"), std::string::npos);
    EXPECT_NE(refusal(dir.path() / "folder").find("folder: a folder"), std::string::npos);
    EXPECT_NE(refusal("/dev/null").find("/dev/null: a device"), std::string::npos);
    // Where a stream is documented, a FIFO passes and is not opened (its writer stays blocked).
    EXPECT_EQ(refusal(dir.path() / "fifo", InputStreaming::fifo), "");
    EXPECT_NE(refusal("/dev/zero", InputStreaming::fifo).find("a device"), std::string::npos);
}

}  // namespace
