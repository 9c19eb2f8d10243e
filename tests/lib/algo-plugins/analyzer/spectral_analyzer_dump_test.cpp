// Tests of the analyzer's stat and names dump files.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "lumenta_util/atomic_file.h"
#include "spectral_analyzer_test_block.h"

namespace {

using analyzer_test::feed;
using analyzer_test::LightSource;
using analyzer_test::make_analyzer;
using analyzer_test::stats_of;
namespace fs = std::filesystem;

using lumenta_test::read_file;

// A block name of its own per test, and the removal of every file it may leave under /tmp/.
class DumpFiles : public testing::Test {
protected:
    // Registers the final and the temporary path of both dump files before the test creates them,
    // so TearDown() clears them even when an assertion ends the test early. The process id keeps
    // test processes running at the same time apart, and the label keeps the tests of one process
    // apart.
    std::string block_name(const std::string& label) {
        const std::string name = "spectral_dump_" + std::to_string(::getpid()) + "_" + label;
        for (const char* suffix : {"_stat", "_names"}) {
            created_.push_back("/tmp/" + name + suffix);
            created_.push_back(util::temporary_path_for("/tmp/" + name + suffix));
        }
        return name;
    }
    // For paths that block_name() does not derive, such as a directory a test makes itself.
    void remove_later(const fs::path& path) { created_.push_back(path); }
    static fs::path stat_path(const std::string& name) { return "/tmp/" + name + "_stat"; }
    static fs::path names_path(const std::string& name) { return "/tmp/" + name + "_names"; }

    // The overload taking an error code does not throw, and a path that was never created is no
    // error. remove_all is needed because some tests put a directory where a dump file belongs.
    void TearDown() override {
        std::error_code ignored;
        for (const fs::path& path : created_) {
            fs::remove_all(path, ignored);
        }
    }

private:
    std::vector<fs::path> created_;
};

// Each inner pair starts with a string, so the JSON library builds an object from the list rather
// than an array.
nlohmann::json dump_config(bool debug) { return {{"wb_stat_to_file", 1}, {"imagetool_debug", debug}}; }

// Grey world; two blocks with counts 1 and 3: weighted means 250.75 and 87.5, plain means 200.5 and 125.
const block_stat two_blocks = stats_of(2, 1, {{1000, 100, 200, 1}, {1000, 301, 50, 3}});

// Expected stat text for two_blocks in mode "indoor" without light sources, where the map is a
// single cell of value 1. It ends in a newline so that the debug line can be appended directly.
// The first four values are printed without trailing zeros.
const char* const ten_lines =
    "r_coord:    250.75\n"
    "b_coord:    87.5\n"
    "gw_r_coord: 200.5\n"
    "gw_b_coord: 125\n"
    "width:      2\n"
    "height:     1\n"
    "wb_mode:    indoor\n"
    "shape_r:    1\n"
    "shape_b:    1\n"
    "wmap: [1, ]\n";

TEST_F(DumpFiles, StatFileHasTenLinesWithoutDebugAndElevenWithIt) {
    for (const bool debug : {false, true}) {
        const std::string name = block_name(debug ? "eleven" : "ten");
        auto analyzer = make_analyzer({}, dump_config(debug), name);
        analyzer->name_light_set("indoor");
        feed(*analyzer, two_blocks, 0);
        // The debug line holds the counts gathered per map cell: both blocks fall in the single
        // cell, so 1 + 3 = 4.
        const std::string expected = std::string(ten_lines) + (debug ? "wmap_count: [4, ]\n" : "");
        EXPECT_EQ(read_file(stat_path(name)), expected);
        // A successful rename leaves nothing at the temporary path.
        EXPECT_FALSE(fs::exists(util::temporary_path_for(stat_path(name).string())));
    }
}

TEST_F(DumpFiles, StatFileWritesNanAndAMapOfSeveralCells) {
    const std::string name = block_name("nan");
    LightSource source = analyzer_test::example_source();
    source.weight = 0.0f;
    auto analyzer = make_analyzer({source}, dump_config(false), name);
    analyzer->name_light_set("x");
    // The grid is 0 wide and 3 high, so there are no blocks: the plain means are 0 / 0 and print
    // as nan, while the estimate stays at its starting value 171.
    feed(*analyzer, stats_of(0, 3, {}), 0);
    EXPECT_EQ(read_file(stat_path(name)),
              "r_coord:    171\nb_coord:    171\ngw_r_coord: nan\ngw_b_coord: nan\nwidth:      0\n"
              "height:     3\nwb_mode:    x\nshape_r:    1\nshape_b:    1\nwmap: [0, ]\n");
}

TEST_F(DumpFiles, NamesFileListsTheLightSourcesInSixSignificantDigits) {
    const std::string name = block_name("names");
    // The values of the second source force rounding and exponents: 0.000012 prints as 1.2e-05,
    // 1234567 as 1.23457e+06 and 1e-7 as 1e-07. Each list shows the sources in the order they were
    // configured.
    auto analyzer = make_analyzer({analyzer_test::example_source(), {0.000012f, 0.3f, 1234567.0f, 1e-7f, "A"}},
                                  dump_config(false), name);
    analyzer->name_light_set("indoor");
    feed(*analyzer, two_blocks, 0);
    EXPECT_EQ(read_file(names_path(name)),
              "wb_r_light: [0.25, 1.2e-05, ]\n"
              "wb_b_light: [0.375, 0.3, ]\n"
              "std: [0.0625, 1.23457e+06, ]\n"
              "weight: [1, 1e-07, ]\n"
              "names: [D65, A, ]\n");
}

TEST_F(DumpFiles, GreyWorldNamesFileHasFiveEmptyLists) {
    const std::string name = block_name("grey");
    auto analyzer = make_analyzer({}, dump_config(false), name);
    analyzer->name_light_set("grey");
    feed(*analyzer, two_blocks, 0);
    // An empty list prints as [] without the ", " that otherwise follows each entry.
    EXPECT_EQ(read_file(names_path(name)), "wb_r_light: []\nwb_b_light: []\nstd: []\nweight: []\nnames: []\n");
}

TEST_F(DumpFiles, NamesFileIsRewrittenOnlyWhenTheModeChanges) {
    const std::string name = block_name("modes");
    auto analyzer = make_analyzer({analyzer_test::example_source()}, dump_config(false), name);
    analyzer->name_light_set("indoor");
    feed(*analyzer, two_blocks, 0);
    ASSERT_TRUE(fs::exists(names_path(name)));
    // Both files are deleted after the first frame, so whichever exists after the next one must
    // have been written by that frame. Same mode: the stat file returns, the names file does not.
    fs::remove(names_path(name));
    fs::remove(stat_path(name));
    feed(*analyzer, two_blocks, 1);
    EXPECT_TRUE(fs::exists(stat_path(name)));
    EXPECT_FALSE(fs::exists(names_path(name)));
    // A new mode brings the names file back once; the fourth frame, again "outdoor", must not
    // write it.
    analyzer->name_light_set("outdoor");
    feed(*analyzer, two_blocks, 2);
    EXPECT_TRUE(fs::exists(names_path(name)));
    fs::remove(names_path(name));
    feed(*analyzer, two_blocks, 3);
    EXPECT_FALSE(fs::exists(names_path(name)));
}

TEST_F(DumpFiles, ModeUnknownFromTheStartWritesNoNamesFile) {
    const std::string name = block_name("unknown");
    auto analyzer = make_analyzer({analyzer_test::example_source()}, dump_config(false), name);
    // Setting "unknown" before the first frame does not count as a change of mode, so the names
    // file is never due, while the stat file is written as usual. Other tests use this mode to
    // leave the stat file as the one dump under test.
    analyzer->name_light_set("unknown");
    feed(*analyzer, two_blocks, 0);
    feed(*analyzer, two_blocks, 1);
    EXPECT_TRUE(fs::exists(stat_path(name)));
    EXPECT_FALSE(fs::exists(names_path(name)));
}

TEST_F(DumpFiles, NoFilesWithoutTheSwitchOrForAFrameThatIsNotAnalysed) {
    const std::string name = block_name("off");
    // Both analyzers share one block name, so the disabled one has to be checked before the second
    // can write the same path.
    auto off = make_analyzer({}, {{"wb_stat_to_file", 0}}, name);
    feed(*off, two_blocks, 0);
    EXPECT_FALSE(fs::exists(stat_path(name)));
    auto limited = make_analyzer({}, {{"wb_stat_to_file", 7}, {"max_runs_per_second", 1.0}}, name);
    feed(*limited, two_blocks, 0);
    // Clears what the accepted frame at time 0 left behind. The next frame comes 1000 microseconds
    // later, far less than the one second that max_runs_per_second 1.0 demands, so a stat file
    // found afterwards would come from a refused frame.
    fs::remove(stat_path(name));
    feed(*limited, two_blocks, 1000);  // refused by the rate limit
    EXPECT_FALSE(fs::exists(stat_path(name)));
}

TEST_F(DumpFiles, FailedRenameIsReportedAndRetriedOnTheNextFrame) {
    const std::string name = block_name("rename");
    // A regular file cannot be renamed onto a directory, so the temporary file gets written in
    // full and the last step alone fails.
    fs::create_directory(stat_path(name));
    auto analyzer = make_analyzer({}, dump_config(false), name);
    analyzer->name_light_set("indoor");
    // Two frames show that a failure does not switch the dump off: the second frame tries again
    // and reports again.
    for (int frame = 0; frame < 2; ++frame) {
        testing::internal::CaptureStderr();
        feed(*analyzer, two_blocks, frame);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("Error renaming file: ", 0), 0u) << err;
        // The message must be longer than the bare prefix with its newline, so a reason has to
        // stand between them.
        EXPECT_GT(err.size(), std::string("Error renaming file: \n").size()) << err;
        // The search starts at index 1 to skip the "Error" that opens the message; a further hit
        // would be a second report.
        EXPECT_EQ(err.find("Error", 1), std::string::npos) << "one report per frame: " << err;
        EXPECT_NE(err.find(": " + stat_path(name).string() + "\n"), std::string::npos) << "names the file: " << err;
    }
    EXPECT_EQ(read_file(util::temporary_path_for(stat_path(name).string())), ten_lines);  // the temporary file stays
    EXPECT_TRUE(fs::is_directory(stat_path(name)));
    // The names file has its own path and is still written although the stat file's rename failed.
    EXPECT_TRUE(fs::exists(names_path(name)));
}

TEST_F(DumpFiles, TemporaryFileThatCannotBeCreatedLeavesTheOldFile) {
    const std::string name = block_name("no_tmp");
    // The stream is a temporary object, destroyed at the end of this statement, so "old" is on
    // disk before the frame runs.
    std::ofstream(stat_path(name)) << "old";
    // An empty directory occupies the temporary path. Clearing a leftover there must not delete
    // directories, as fs::remove would: the write would then succeed, and the checks on the
    // message, on "old" and on the directory would fail.
    fs::create_directory(util::temporary_path_for(stat_path(name).string()));
    auto analyzer = make_analyzer({}, dump_config(false), name);
    analyzer->name_light_set("indoor");
    testing::internal::CaptureStderr();
    feed(*analyzer, two_blocks, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Error renaming file: ", 0), 0u) << err;
    EXPECT_NE(err.find(": " + stat_path(name).string() + " (no temporary file could be created)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(stat_path(name)), "old");
    EXPECT_TRUE(fs::is_directory(util::temporary_path_for(stat_path(name).string())));
}

// A block name too long for a file name: the temporary file cannot be created, and the line
// says so and names the file.
TEST_F(DumpFiles, BlockNameTooLongForAFileNameIsReportedWithThePath) {
    // 300 characters exceed the 255 that common file systems allow for one name. The paths
    // registered by block_name() lack this tail, which does no harm because no file comes into
    // being.
    const std::string name = block_name("long") + std::string(300, 'x');
    auto analyzer = make_analyzer({}, dump_config(false), name);
    analyzer->name_light_set("unknown");  // no names file
    testing::internal::CaptureStderr();
    feed(*analyzer, two_blocks, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The whole text is compared, so the output may hold one report and nothing else; mode
    // "unknown" keeps the names file out of it.
    EXPECT_EQ(err, "Error renaming file: " + std::string(std::strerror(ENAMETOOLONG)) + ": " +
                       stat_path(name).string() + " (no temporary file could be created)\n");
}

// A file-size limit below the stat file makes the write fail part-way. Only the rename's
// failure is reported on the standard error stream; this one goes to the log.
TEST_F(DumpFiles, IncompleteWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
    const std::string name = block_name("short_write");
    std::ofstream(stat_path(name)) << "old";
    auto analyzer = make_analyzer({}, dump_config(false), name);
    analyzer->name_light_set("unknown");  // no names file
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored
    // the write returns an error instead, which is the case under test.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 64 bytes end inside the fourth line of the stat file, since the first three take 19 + 17 +
    // 18 = 54 and the fourth 16 more. Only the soft limit is lowered: with the hard limit
    // unchanged, the process may raise it again.
    limited.rlim_cur = 64;
    lumenta_test::LogCapture log;
    testing::internal::CaptureStderr();
    // The limit covers every file this process writes, including the one behind the captured
    // standard error stream. It is therefore set last and lifted straight after the frame, before
    // any check can print.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    feed(*analyzer, two_blocks, 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Error renaming"), std::string::npos);
    const std::vector<Lumenta::LogLine> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& err = lines[0].text;
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(err.rfind("Error writing file: ", 0), 0u) << err;
    EXPECT_EQ(err.find("renaming"), std::string::npos) << err;
    const std::string named = ": " + stat_path(name).string();
    // The path must close the message, so the last occurrence of it has to start exactly its own
    // length before the end.
    EXPECT_EQ(err.rfind(named), err.size() - named.size()) << "names the file: " << err;
    EXPECT_EQ(read_file(stat_path(name)), "old");
    EXPECT_FALSE(fs::exists(util::temporary_path_for(stat_path(name).string())));
}

// A link planted at the temporary path is removed, one at the final path replaced by the
// rename; neither is followed.
TEST_F(DumpFiles, LinkPlantedAtTheTemporaryOrFinalPathIsNotFollowed) {
    // The suffix chooses where the link goes: ".tmp" plants it at the temporary path, the empty
    // one at the final path. It is also part of the block name, so the two rounds do not share
    // files.
    for (const std::string suffix : {".tmp", ""}) {
        const std::string name = block_name("link" + suffix);
        lumenta_test::TempDir dir;
        const fs::path victim = dir.path() / "victim";
        std::ofstream(victim) << "keep me";
        const std::string stat = stat_path(name).string();
        fs::create_symlink(victim, suffix.empty() ? stat : util::temporary_path_for(stat));
        // A leftover regular file at the names file's temporary path must not block the dump or
        // mix with the new text.
        std::ofstream(util::temporary_path_for(names_path(name).string())) << "stale";
        auto analyzer = make_analyzer({}, dump_config(false), name);
        analyzer->name_light_set("indoor");
        feed(*analyzer, two_blocks, 0);
        EXPECT_EQ(read_file(victim), "keep me") << suffix;
        // symlink_status looks at the entry itself. fs::is_regular_file on the path alone would
        // follow a link to the victim and pass wrongly.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stat_path(name)))) << suffix;
        EXPECT_EQ(read_file(stat_path(name)), ten_lines) << suffix;
        EXPECT_EQ(read_file(names_path(name)), "wb_r_light: []\nwb_b_light: []\nstd: []\nweight: []\nnames: []\n");
    }
}

TEST_F(DumpFiles, BlockNameThatIsNoPlainFileNameGetsNoFilesAndOneWarning) {
    const std::string parent = block_name("parent");
    // The directory must exist, or a write to parent/x_stat would fail by itself and the first
    // case would prove nothing.
    fs::create_directory("/tmp/" + parent);
    remove_later("/tmp/" + parent);
    struct Case {
        std::string name;
        fs::path would_write;
    };
    // Each name is paired with the path that "/tmp/" + name + "_stat" would reach: "../" + parent
    // climbs out of /tmp/ to the root directory, while "." and ".." give ordinary looking file
    // names and are refused all the same.
    const std::vector<Case> cases{{parent + "/x", "/tmp/" + parent + "/x_stat"},
                                  {".", "/tmp/._stat"},
                                  {"..", "/tmp/.._stat"},
                                  {"../" + parent, "/" + parent + "_stat"}};
    for (const Case& c : cases) {
        // These paths are not unique to this test and may exist beforehand, so existence is
        // compared before and after instead of being required to be false.
        const bool existed = fs::exists(c.would_write);
        auto analyzer = make_analyzer({}, dump_config(false), c.name);
        analyzer->name_light_set("indoor");
        // The capture starts after construction, so the warning has to come from the frames; two
        // frames must yield one line.
        lumenta_test::LogCapture log;
        feed(*analyzer, two_blocks, 0);
        feed(*analyzer, two_blocks, 1);
        EXPECT_EQ(fs::exists(c.would_write), existed) << c.name;
        const std::vector<Lumenta::LogLine> lines = log.take();
        EXPECT_EQ(analyzer_test::count_lines(lines, "dump files disabled"), 1) << c.name;
        // Refusing the dump does not stop the analysis. Both frames carry the same blocks, so the
        // estimate is the weighted mean of two_blocks.
        EXPECT_EQ(analyzer->estimate().r_coord, 250.75f);
    }
    // Also catches a names file or a temporary file, which the check on would_write does not look
    // at.
    EXPECT_TRUE(fs::is_empty("/tmp/" + parent));
}

}  // namespace
