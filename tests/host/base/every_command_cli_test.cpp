// Tests through the command line that every command follows the same output, collision and
// input rules: devices and FIFOs written in place, no output over an input, no input that
// blocks, files of the wrong kind named for what they are, and no leftovers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "../host_process.h"
#include "../run/stills/synthetic_stills.h"

namespace {

namespace fs = std::filesystem;
using host_test::HostFolder;
using host_test::read_file;

// A pipeline, its frames (a mode line and four labelled stills) and the output of a run of them.
void write_run(const HostFolder& folder) {
    folder.write_json("pipeline.json", host_test::synthetic_pipeline());
    folder.write_lines("frames.jsonl", host_test::synthetic_stills(4, 2));
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --out out.jsonl");
    // A fatal assertion needs a function that returns void; it ends this helper, not the calling
    // test.
    ASSERT_EQ(result.exit_code, 0) << result.err;
}

bool is_character_device(const fs::path& path) {
    struct stat info {};
    // A removed node fails stat and a regular file in its place fails S_ISCHR, so either way of
    // losing the device gives false.
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

TEST(EveryCommand, WritesACharacterDeviceInPlaceAndNeverReplacesIt) {
    HostFolder folder;
    write_run(folder);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "creating a device node needs root";
    }
    const fs::path node = folder.path() / "n";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);  // the null device
    // The last two commands name the device for two outputs at once. That is accepted here, unlike
    // the regular file given to both --out and --report in a later test, which is refused.
    for (const char* arguments : {"report out.jsonl -o n", "run pipeline.json --frames frames.jsonl --out n",
                                  "run pipeline.json --frames frames.jsonl --out o2.jsonl --record n --report n",
                                  "run pipeline.json --frames frames.jsonl --out n --record n"}) {
        const auto result = folder.run(arguments);
        EXPECT_EQ(result.exit_code, 0) << arguments << "\n" << result.err;
        // Checked after each command, because a finished file renamed to this path would leave a
        // regular file there.
        EXPECT_TRUE(is_character_device(node)) << arguments;
    }
}

TEST(EveryCommand, WritesStandardOutputAndAFifoInPlace) {
    HostFolder folder;
    write_run(folder);
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    // Quoted for the shell, so that a folder path with a space stays one word.
    const std::string fifo = "'" + (folder.path() / "fifo").string() + "'";
    // The report runs in the background because opening a FIFO for writing blocks until a reader
    // opens it, here cat. The wait lets the report end before the shell does.
    const auto piped = folder.run("report out.jsonl -o fifo & cat " + fifo + " > " + fifo + ".html; wait");
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_NE(read_file(folder.path() / "fifo.html").find("<!DOCTYPE html>"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / "fifo").c_str(), &info), 0);
    // Writing a temporary file and renaming it over the path would have turned the FIFO into a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Standard output redirected to a file: the lines go through the descriptor, the file is not replaced.
    const auto to_stdout_file = folder.run("run pipeline.json --frames frames.jsonl --out /dev/stdout");
    EXPECT_EQ(to_stdout_file.exit_code, 0) << to_stdout_file.err;
    // rfind from position 0 matches only at the very start, so nothing may be printed before the
    // first output line.
    EXPECT_EQ(to_stdout_file.out.rfind("{\"stage\":\"create\"", 0), 0u) << to_stdout_file.out;
    const auto to_stdout = folder.run("report out.jsonl -o -");
    EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out.rfind("<!DOCTYPE html>", 0), 0u) << "only the page is on standard output";
}

TEST(EveryCommand, RefusesAnOutputOverItsOwnInputsNamingBothAndLeavesThemAlone) {
    HostFolder folder;
    write_run(folder);
    // The tune cases take a folder as input, so this one gets copies of both files, with the
    // frames named stills.jsonl.
    fs::create_directories(folder.path() / "set");
    fs::copy_file(folder.path() / "pipeline.json", folder.path() / "set" / "pipeline.json");
    fs::copy_file(folder.path() / "frames.jsonl", folder.path() / "set" / "stills.jsonl");
    // Some cases spell one file in two ways. "./o2.jsonl" names a file that does not exist yet,
    // and "sub/../frames.jsonl" goes through another folder, so comparing the words alone would
    // miss both.
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"run pipeline.json --frames frames.jsonl --out o2.jsonl --report frames.jsonl",
         "--report frames.jsonl is the frames file"},
        {"run pipeline.json --frames frames.jsonl --out o2.jsonl --report pipeline.json",
         "--report pipeline.json is the pipeline file"},
        {"run pipeline.json --frames frames.jsonl --out o2.jsonl --report ./o2.jsonl",
         "--report ./o2.jsonl is also the --out file"},
        {"report out.jsonl -o out.jsonl", "-o out.jsonl is the output lines file"},
        {"report out.jsonl --frames frames.jsonl -o sub/../frames.jsonl", "-o sub/../frames.jsonl is the --frames file"},
        {"tune set --report set/stills.jsonl -o tuned", "--report set/stills.jsonl is the frames file set/stills.jsonl"},
        {"tune set -o set", "is inside the -o folder set"},
        {"calibrate frames.jsonl -o frames.jsonl", "-o frames.jsonl is the input frames.jsonl"},
        {"calibrate frames.jsonl -o c.json --report ./c.json", "--report ./c.json is also the -o file"},
    };
    // Needed before the loop: the path "sub/../frames.jsonl" resolves only while sub is a
    // directory.
    fs::create_directories(folder.path() / "sub");
    for (const auto& c : cases) {
        // Read again for each command, so a changed input is blamed on the command that changed
        // it.
        const std::string frames = read_file(folder.path() / "frames.jsonl");
        const std::string out = read_file(folder.path() / "out.jsonl");
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 1) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
        EXPECT_EQ(read_file(folder.path() / "frames.jsonl"), frames) << c.arguments;
        EXPECT_EQ(read_file(folder.path() / "out.jsonl"), out) << c.arguments;
        // The refusal has to come before the run writes anything, so even the --out file, which
        // collides with no input, must not appear.
        EXPECT_FALSE(fs::exists(folder.path() / "o2.jsonl")) << c.arguments;
    }
    // Two cases aim their output at this folder; its frames must still be there.
    EXPECT_TRUE(fs::exists(folder.path() / "set" / "stills.jsonl"));
}

TEST(EveryCommand, RefusesAFifoGivenAsAFileAtOnce) {
    HostFolder folder;
    write_run(folder);
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);  // no writer: a blocking open never returns
    // The FIFO takes the place of a different input each time: the main file, a second or third
    // operand, or the file behind an option such as --frames, --curve or --params.
    for (const char* arguments : {"score fifo", "compare out.jsonl fifo", "report fifo -o r.html",
                                  "report out.jsonl --frames fifo -o r.html", "report out.jsonl --pipeline fifo -o r.html",
                                  "report out.jsonl --curve fifo -o r.html", "run fifo", "stats fifo",
                                  "render fifo -o r.png --gains 1,1,1", "tune fifo frames.jsonl -o tuned",
                                  "tune pipeline.json fifo -o tuned", "tune pipeline.json frames.jsonl fifo -o tuned",
                                  "render fifo -o r.png --from out.jsonl", "tune set --params fifo -o tuned"}) {
        // The steady clock is not moved by changes of the system time, so the measured span is
        // real.
        const auto started = std::chrono::steady_clock::now();
        const auto result = folder.run(arguments);
        EXPECT_NE(result.exit_code, 0) << arguments;
        // A non-zero exit could come from some other refusal, so the message has to name the FIFO
        // as well.
        EXPECT_NE(result.err.find("fifo"), std::string::npos) << arguments << "\n" << result.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << arguments;
    }
}

TEST(EveryCommand, NamesAFileGivenToTheWrongOptionForWhatItLooksLike) {
    HostFolder folder;
    write_run(folder);
    // Each command gets an existing file of another kind. The expected texts are parts of the
    // message: where the file was given, then what it looks like. Only some go on to the
    // first-line clue or to what was wanted instead.
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"run pipeline.json --frames out.jsonl --out o2.jsonl",
         "--frames out.jsonl: looks like the output lines of a run (its first line has \"stage\" or \"cycle\"), not "
         "frame lines"},
        {"run frames.jsonl", "the pipeline file frames.jsonl: looks like frame lines"},
        {"score frames.jsonl", "score frames.jsonl: looks like frame lines (its first line is a frame line), not the "
                               "output lines of a run"},
        {"compare out.jsonl pipeline.json", "compare pipeline.json: looks like a pipeline file"},
        {"report out.jsonl --frames out.jsonl -o r.html", "--frames out.jsonl: looks like the output lines of a run"},
        {"report frames.jsonl -o r.html", "report frames.jsonl: looks like frame lines"},
        {"tune pipeline.json out.jsonl -o tuned", "out.jsonl: looks like the output lines of a run"},
        {"calibrate out.jsonl -o c.json", "calibrate out.jsonl: looks like the output lines of a run"},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 1) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
        // Two lines at most: one wrong file must not bring an error for each of its lines.
        EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 2) << c.arguments << "\n" << result.err;
    }
    // The first case names this output, so its wrong frames file must be refused before the output
    // is created.
    EXPECT_FALSE(fs::exists(folder.path() / "o2.jsonl"));
}

TEST(EveryCommand, RemovesTheStaleTemporaryOfAKilledRunAndKeepsALiveOnes) {
    HostFolder folder;
    write_run(folder);
    // The number after the output's name is the writer's process id. 99999994 is above the largest
    // id Linux gives out, 4194304, so no process has it, while the file below carries the id of
    // this test, which is alive during the run.
    const fs::path killed = folder.write("out.jsonl.99999994-1.tmp", "234 MB once");
    const fs::path live = folder.write("out.jsonl." + std::to_string(::getpid()) + "-1.tmp", "still written");
    // Both files get the same old time, so age cannot be what sets them apart: only the one
    // without a living process may go.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
    fs::last_write_time(killed, old);
    fs::last_write_time(live, old);
    // Writes the same out.jsonl again, since the leftovers are named after that output.
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --out out.jsonl");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(live));
}

}  // namespace

namespace {

TEST(EveryCommand, WarnsAboutAMisspeltModeWhereverPipelinesRun) {
    HostFolder folder;
    folder.write_json("pipeline.json", host_test::synthetic_pipeline());
    std::vector<nlohmann::json> frames = host_test::synthetic_stills(2, 1);
    frames[0] = host_test::mode_line("auto_outdor");
    folder.write_lines("frames.jsonl", frames);
    // The three commands share this text and differ in the prefix before it.
    const std::string unknown = "awb.ZENTA_WhiteBalance: \"auto_outdor\" is not one of its values";
    const auto run = folder.run("run pipeline.json --frames frames.jsonl --out out.jsonl --pstore none");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("warning: frames.jsonl:1: " + unknown), std::string::npos) << run.err;
    // Same input as before; --strict turns the warning into an error and the exit code into 1.
    const auto strict = folder.run("run pipeline.json --frames frames.jsonl --strict --out strict.jsonl --pstore none");
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_NE(strict.err.find("frame lines: 1 error, the first in cycle 0: " + unknown), std::string::npos)
        << strict.err;
    // Works on out.jsonl of the first run, which was written in spite of the warning. The report
    // finds the misspelling again from the pipeline and the frames and still succeeds.
    const auto report = folder.run("report out.jsonl --pipeline pipeline.json --frames frames.jsonl -o r.html");
    EXPECT_EQ(report.exit_code, 0) << report.err;
    EXPECT_NE(report.err.find("warning: report: cycle 0: " + unknown), std::string::npos) << report.err;
}

TEST(EveryCommand, NamesTheKeyBesideTheMissingOne) {
    HostFolder folder;
    nlohmann::json pipeline = host_test::synthetic_pipeline();
    // A reference into the document, so the edits below change the pipeline that is written.
    auto& config = pipeline["blocks"][0]["config"];
    // Copied before the right key is erased: the value stays as it was and only its name is wrong,
    // which lets the message point to the similar key.
    config["half_time_mapp"] = config["half_time_map"];
    config.erase("half_time_map");
    folder.write_json("pipeline.json", pipeline);
    folder.write_lines("frames.jsonl", host_test::synthetic_stills(1, 1));
    // The same pipeline is run with and without --stills, and both must fail with the same
    // message.
    for (const char* arguments : {"run pipeline.json --frames frames.jsonl --out out.jsonl --pstore none",
                                  "run pipeline.json --frames frames.jsonl --stills --out out.jsonl --pstore none"}) {
        const auto result = folder.run(arguments);
        EXPECT_EQ(result.exit_code, 1) << arguments;
        EXPECT_NE(result.err.find("configuration key 'half_time_map' is missing; the configuration has 'half_time_mapp'"),
                  std::string::npos)
            << arguments << "\n" << result.err;
    }
}

}  // namespace
