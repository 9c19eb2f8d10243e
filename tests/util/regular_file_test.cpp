// Tests of reading regular files only, without blocking and within a bound.
#include "lumenta_util/regular_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "block_harness.h"

namespace {

namespace fs = std::filesystem;

TEST(RegularFile, ReadsRegularFilesWithinTheBoundAndRefusesTheRestAtOnce) {
    lumenta_test::TempDir dir;
    std::ofstream(dir.path() / "ten") << "0123456789";
    std::ofstream(dir.path() / "empty").close();
    // Nothing ever opens this FIFO for writing, so a blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "ten", dir.path() / "link");
    fs::create_symlink("/dev/zero", dir.path() / "zero");
    fs::create_directory(dir.path() / "folder");
    std::ofstream(dir.path() / "sparse").close();
    // Gives the file a billion bytes of length without writing them; the bound of 4096 must refuse
    // it from its size alone.
    fs::resize_file(dir.path() / "sparse", 1'000'000'000);
    // The bound is inclusive: ten bytes pass with 10 and fail with 9. The link to /dev/zero must
    // be refused by its type, since reading it would never reach an end.
    const struct {
        const char* name;
        std::size_t bound;
        util::FileRead::Failure failure;
        const char* text;
    } cases[] = {
        {"ten", 10, util::FileRead::none, "0123456789"},
        {"link", 10, util::FileRead::none, "0123456789"},
        {"empty", 10, util::FileRead::none, ""},
        {"ten", 9, util::FileRead::too_large, ""},
        {"sparse", 4096, util::FileRead::too_large, ""},
        {"fifo", 4096, util::FileRead::not_regular, ""},
        {"zero", 4096, util::FileRead::not_regular, ""},
        {"folder", 4096, util::FileRead::not_regular, ""},
        {"missing", 4096, util::FileRead::cannot_open, ""},
    };
    for (const auto& c : cases) {
        const util::FileRead read = util::read_regular_file((dir.path() / c.name).string(), c.bound);
        EXPECT_EQ(read.failure, c.failure) << c.name;
        EXPECT_EQ(read.text, c.text) << c.name;
        EXPECT_EQ(read.reason().empty(), c.failure == util::FileRead::none) << c.name;
        // The inspection takes no bound, so the two files that are too large to read count as fine
        // here; the other cases give the same failure both ways.
        EXPECT_EQ(util::inspect_regular_file((dir.path() / c.name).string()).failure,
                  c.failure == util::FileRead::too_large ? util::FileRead::none : c.failure)
            << c.name;
    }
}

}  // namespace
