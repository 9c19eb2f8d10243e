// Tests of "lumenta-host run" as a user meets it: the error summary and exit statuses, output
// files that survive a failed start, stop signals, a closed standard output, the temporary store.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"

namespace {

namespace fs = std::filesystem;
using host_test::awb_config;
using host_test::block;
using host_test::HostFolder;
using host_test::json_lines;
using host_test::read_file;
using nlohmann::json;

// Properties that the tests can spoil in a single member.
const json raw_properties = {{"noise_slope", {0.5}}, {"noise_floor", {2.0}}, {"white_level", {4095}},
                             {"black_level", {64.0}}};

// A frame that the AWB block analyses: statistics of one block and a time stamp.
json awb_frame(std::int64_t time_us) {
    // The keys under "in" name a block and its in-port. Callers pass rising times, 33000 apart
    // where there are several frames.
    return {{"in",
             {{"awb.stat_in", {{"blocks", {900, 159, 169, 64}}, {"width", 1}, {"height", 1}}},
              {"awb.frame_time_in", {{"field1", time_us}, {"field2", 1}}}}}};
}

// The inner braces make a list of one block, not the block itself.
json awb_pipeline() { return {{"blocks", {block("awb", "AWB", awb_config())}}}; }

// Names of the direct entries only. They are sorted because a directory iterator gives no fixed
// order, and callers compare the whole list.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Two kinds of failure in one run: three frames with an empty white_level make the block's run
// fail, and a fourth frame makes its reconfigure fail. The summary has to group them by block and
// operation and give the first cycle of each group.
TEST(RunCommand, FailedBlockOperationsEndWithASummaryAndExitStatus1) {
    HostFolder folder;
    json empty_white_level = raw_properties;
    empty_white_level["white_level"] = json::array();
    std::vector<json> frames;
    for (int i = 0; i < 3; ++i) {
        json frame = awb_frame(1000 + i * 33000);
        frame["in"]["awb.sensor_raw_properties"] = empty_white_level;
        frames.push_back(frame);
    }
    // The configuration holds a single key, so the reconfigure fails. It is the fourth frame, and
    // cycles count from 0, hence "cycle 3" in the summary.
    frames.push_back({{"reconfigure", {{"awb", {{"half_time_map", {1.0}}}}}}});
    folder.write_json("pipeline.json", awb_pipeline());
    folder.write_lines("frames.jsonl", frames);
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const auto lines = json_lines(result.out);
    // The create line, four cycles and the destroy line: a failed operation does not end the run.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]["errors"].size(), 1u);
    // Three failed runs and one failed reconfigure.
    EXPECT_NE(result.err.find("lumenta-host: the run had 4 errors:\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("  awb run: 3 errors, the first in cycle 0: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("  awb reconfigure: 1 error, the first in cycle 3: "), std::string::npos) << result.err;

    // The same pipeline without failures says nothing and exits 0.
    folder.write_lines("frames.jsonl", {awb_frame(1000)});
    const auto clean = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
    EXPECT_EQ(clean.exit_code, 0) << clean.err;
    // No summary of zero errors either.
    EXPECT_EQ(clean.err, "");
}

struct FailedStart {
    // Only labels the failed checks.
    std::string name;
    json pipeline;
    // When empty, the test records to rec.jsonl; otherwise this takes the place of that option.
    std::string options;
};

// Each case fails at another point of the start: loading a plug-in, creating a block, connecting
// ports, opening the record file and reading the pipeline. Both output files hold old text
// beforehand, so opening one for writing too early would show as lost content.
TEST(RunCommand, ARunThatDoesNotStartLeavesTheOutputFilesAsTheyWere) {
    const json sensor = block("sensor", "SensorOutputAdapter", {{"nbr_exposures", 1}});
    const std::vector<FailedStart> cases = {
        {"missing plug-in", {{"plugins", {"nothing.so"}}, {"blocks", json::array()}}, ""},
        {"unknown block type", {{"blocks", {block("x", "Nope", json::object())}}}, ""},
        {"connection error",
         {{"blocks", {sensor}}, {"connections", {{"sensor.nothing_out", "sensor.discard_short_in"}}}}, ""},
        {"record into a folder", {{"blocks", {sensor}}}, "--record folder"},
        {"bad pipeline", {{"blocks", 3}}, ""},
    };
    for (const auto& c : cases) {
        HostFolder folder;
        // The target of the "record into a folder" case, which fails because a folder cannot be
        // written as a file.
        fs::create_directory(folder.path() / "folder");
        folder.write("out.jsonl", "old output\n");
        folder.write("rec.jsonl", "old record\n");
        folder.write_json("pipeline.json", c.pipeline);
        folder.write("frames.jsonl", "{}\n");
        const std::string record = c.options.empty() ? "--record rec.jsonl" : c.options;
        const auto result =
            folder.run("run pipeline.json --frames frames.jsonl --pstore ps --out out.jsonl " + record);
        EXPECT_EQ(result.exit_code, 1) << c.name;
        EXPECT_EQ(read_file(folder.path() / "out.jsonl"), "old output\n") << c.name;
        EXPECT_EQ(read_file(folder.path() / "rec.jsonl"), "old record\n") << c.name;
        // The full listing catches leftovers as well, such as a half-written output under another
        // name. The store folder ps is absent too, so a failed start does not even create it. The
        // two host files hold the captured output of the run.
        EXPECT_EQ(folder_entries(folder.path()),
                  (std::vector<std::string>{"folder", "frames.jsonl", "host.stderr", "host.stdout", "out.jsonl",
                                            "pipeline.json", "rec.jsonl"}))
            << c.name;
    }
}

// The counterpart of the test above: once the pipeline is built, the outputs are replaced even
// though the run ends with an error.
TEST(RunCommand, ARunThatStartsReplacesTheOutputFilesAtItsEndWhateverItsStatus) {
    HostFolder folder;
    folder.write("out.jsonl", "old output\n");
    folder.write("rec.jsonl", "old record\n");
    folder.write_json("pipeline.json", awb_pipeline());
    // The first line is a good frame, so the run is under way when the second one cannot be
    // parsed.
    folder.write("frames.jsonl", "{}\nnot json\n");
    const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps --out out.jsonl --record rec.jsonl");
    EXPECT_EQ(result.exit_code, 1);
    const auto lines = json_lines(read_file(folder.path() / "out.jsonl"));
    // The create line, one line for each of the two frame lines, and the destroy line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3]["stage"], "destroy");
    // The record keeps the broken line as it was read, so the failure can be repeated from it.
    EXPECT_EQ(read_file(folder.path() / "rec.jsonl"), "{}\nnot json\n");
    // With --out nothing goes to standard output.
    EXPECT_EQ(result.out, "");
}

// A pipeline whose destroy stage leaves traces: the AWB stores its hold gains, the runtime file
// writer removes its file.
json traced_pipeline() {
    return {{"blocks",
             {block("awb", "AWB", awb_config()),
              block("runtime", "RuntimeFileWriter", {{"file_name", "runtime.json"}, {"data", {{"x", 1}}}})}}};
}

// Frame lines that keep the run busy for many seconds.
std::vector<json> slow_frames() {
    std::vector<json> frames;
    // 400 frames that sleep 20 ms each take at least 8 seconds, far longer than a test needs to
    // send its signal.
    for (int i = 0; i < 400; ++i) {
        json frame = awb_frame(1000 + i * 33000);
        frame["sleep_ms"] = 20;
        frames.push_back(frame);
    }
    return frames;
}

// Starts a run of the traced pipeline over the slow frames with `options` and waits until it
// has built its pipeline (the runtime file exists) and run a few cycles.
pid_t start_slow_run(const HostFolder& folder, const std::vector<std::string>& options) {
    folder.write_json("pipeline.json", traced_pipeline());
    folder.write_lines("frames.jsonl", slow_frames());
    std::vector<std::string> arguments{"run", "pipeline.json", "--frames", "frames.jsonl"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const pid_t host = host_test::start_host(folder, arguments, true);
    // Gives up after about 5 seconds (500 times 10 ms) and returns all the same, so a caller that
    // depends on the file has to check for it.
    for (int i = 0; i < 500 && !fs::exists(folder.path() / "runtime.json"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // With 20 ms of sleep in each frame, this leaves time for a few cycles at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return host;
}

struct StopCase {
    int signal;
    // 128 plus the signal number, as shells report it: SIGTERM is 15 and gives 143, SIGINT is 2
    // and gives 130.
    int exit_code;
};

// The host has to finish its current cycle, run the destroy stage and exit by itself, with a
// status that still tells which signal came.
TEST(RunCommand, ASignalEndsTheRunAfterItsCycleWithTheDestroyStage) {
    for (const StopCase c : {StopCase{SIGTERM, 143}, StopCase{SIGINT, 130}}) {
        HostFolder folder;
        folder.write("out.jsonl", "old output\n");
        const pid_t host = start_slow_run(folder, {"--pstore", "ps", "--out", "out.jsonl"});
        // Without this the later check that the file is gone would also pass for a host that never
        // built its pipeline.
        ASSERT_TRUE(fs::exists(folder.path() / "runtime.json"));
        // While the run lasts, readers of the output file see the old one whole.
        EXPECT_EQ(read_file(folder.path() / "out.jsonl"), "old output\n");
        ::kill(host, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(host, &status, 0), host);
        // A normal exit shows that the host handled the signal. WEXITSTATUS has a meaning only in
        // that case.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        const auto lines = json_lines(read_file(folder.path() / "out.jsonl"));
        // At least the create line, one cycle and the destroy line.
        ASSERT_GE(lines.size(), 3u);
        // A full run would write 402 lines: 400 cycles, create and destroy.
        EXPECT_LT(lines.size(), 402u);
        EXPECT_EQ(lines.back()["stage"], "destroy");
        // Cycles count from 0 and follow the create line, so line k holds cycle k - 1. With 10
        // lines, the one before the last is lines[8] and has to be cycle 7. A lost or doubled line
        // would break this.
        EXPECT_EQ(lines[lines.size() - 2]["cycle"], lines.size() - 3);
        // The two traces of the destroy stage: the runtime file removed and the hold gains stored.
        EXPECT_FALSE(fs::exists(folder.path() / "runtime.json"));
        EXPECT_TRUE(fs::exists(folder.path() / "ps" / "wb_hold.json"));
    }
}

// The first signal asks for an orderly end; a second one must not have to wait for it.
TEST(RunCommand, ASecondSignalEndsTheProcessAtOnce) {
    HostFolder folder;
    const pid_t host = start_slow_run(folder, {"--pstore", "ps", "--out", "out.jsonl"});
    // Both signals wait while the host is stopped, so the second surely comes before the end
    // of the cycle. (Two of the same kind would merge into one.)
    ::kill(host, SIGSTOP);
    int status = 0;
    // WUNTRACED makes waitpid return when the host has stopped. Without it the call would wait for
    // the end of the process, which a stopped host does not reach.
    ASSERT_EQ(::waitpid(host, &status, WUNTRACED), host);
    ::kill(host, SIGINT);
    ::kill(host, SIGTERM);
    ::kill(host, SIGCONT);
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    // Ended by the signal itself, not by an exit with 128 plus its number as after a single
    // signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // Which of two pending signals is delivered first is not fixed, so either may be the one that
    // ends the process.
    EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << WTERMSIG(status);
    // The output file appears at the end of a run, which this one did not reach.
    EXPECT_FALSE(fs::exists(folder.path() / "out.jsonl"));
}

TEST(RunCommand, AClosedStandardOutputEndsTheRunWithTheDestroyStageAndExitStatus141) {
    HostFolder folder;
    folder.write_json("pipeline.json", traced_pipeline());
    std::vector<json> frames;
    // Enough frames that the host is still writing when head has taken its line and closed the
    // pipe. Fewer could fit into the pipe's buffer and let the run end normally.
    for (int i = 0; i < 3000; ++i) {
        frames.push_back(awb_frame(1000 + i * 33000));
    }
    folder.write_lines("frames.jsonl", frames);
    host_test::expect_end_to_end_test();
    // A shell pipeline reports the status of its last command, here head, so the host's own status
    // is written to a file inside the parentheses.
    const std::string command = "cd '" + folder.path().string() + "' && ( '" LUMENTA_HOST_PATH
                                "' run pipeline.json --frames frames.jsonl --pstore ps --record rec.jsonl "
                                "2> host.stderr; echo $? > status ) | head -n 1 > first.jsonl";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // 128 plus 13, the number of SIGPIPE. The traces checked below show that the host still ran
    // its destroy stage and was not simply killed.
    EXPECT_EQ(read_file(folder.path() / "status"), "141\n");
    EXPECT_EQ(json_lines(read_file(folder.path() / "first.jsonl"))[0]["stage"], "create");
    // A reader that goes away is no error to report.
    EXPECT_EQ(read_file(folder.path() / "host.stderr"), "");
    EXPECT_FALSE(fs::exists(folder.path() / "runtime.json"));
    EXPECT_TRUE(fs::exists(folder.path() / "ps" / "wb_hold.json"));
    // The record holds the lines that were fed, fewer than all.
    const auto recorded = json_lines(read_file(folder.path() / "rec.jsonl"));
    EXPECT_GE(recorded.size(), 1u);
    EXPECT_LT(recorded.size(), frames.size());
}

// Compares two runs of the same hold frame, one over a store that holds gains and one over a
// temporary store, and checks that the second leaves the first store alone.
TEST(RunCommand, ATemporaryStoreStartsEmptyAndIsRemovedAtTheEnd) {
    HostFolder folder;
    fs::create_directory(folder.path() / "tmp");
    folder.write_json("pipeline.json", awb_pipeline());
    folder.write_lines("frames.jsonl", {awb_frame(1000)});
    const auto stored = folder.run("run pipeline.json --frames frames.jsonl");
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
    // Without --pstore or --temp-pstore the store is the folder pstore, filled here by the destroy
    // stage.
    ASSERT_TRUE(fs::exists(folder.path() / "pstore" / "wb_hold.json"));

    // The gains left in ./pstore would be restored by a hold; the temporary store has none.
    folder.write_lines("frames.jsonl", {{{"in", {{"awb.ZENTA_WhiteBalance", "hold"}}}}});
    const auto from_pstore = folder.run("run pipeline.json --frames frames.jsonl");
    const auto fresh = folder.run("run pipeline.json --frames frames.jsonl --temp-pstore --pstore other");
    // The two options exclude each other. Status 2 marks a wrong command line, while a run that
    // fails gives 1.
    EXPECT_EQ(fresh.exit_code, 2);
    // Read after the run over ./pstore, which may store gains again itself, so that only the
    // temporary run lies between the two readings.
    const std::string pstore_before = read_file(folder.path() / "pstore" / "wb_hold.json");
    const auto temporary = folder.run("run pipeline.json --frames frames.jsonl --temp-pstore");
    EXPECT_EQ(temporary.exit_code, 0) << temporary.err;
    EXPECT_NE(json_lines(temporary.out)[1]["out"]["awb.awb_gains"], json_lines(from_pstore.out)[1]["out"]["awb.awb_gains"]);
    EXPECT_EQ(read_file(folder.path() / "pstore" / "wb_hold.json"), pstore_before);
    // The refused command line did not create its store folder.
    EXPECT_FALSE(fs::exists(folder.path() / "other"));
}

TEST(RunCommand, TheTemporaryStoreLivesInTheTemporaryDirectoryWhileTheRunLasts) {
    HostFolder folder;
    const fs::path tmp = folder.path() / "tmp";
    fs::create_directory(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // The host takes over the environment when it starts, so TMPDIR has to be set around this call
    // and can be removed once it returns.
    const pid_t host = start_slow_run(folder, {"--temp-pstore"});
    ::unsetenv("TMPDIR");
    // Listed while the host still runs, since the folder is gone afterwards. The checks of the
    // list wait until the host has ended, because a failed assertion would leave the test at once
    // and the host running.
    const auto during = folder_entries(tmp);
    ::kill(host, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    ASSERT_EQ(during.size(), 1u);
    // rfind with position 0 tries only the start of the text, so this checks the prefix.
    EXPECT_EQ(during[0].rfind("lumenta-pstore-", 0), 0u) << during[0];
    EXPECT_TRUE(fs::is_empty(tmp));
    // The default store folder is not created beside the temporary one.
    EXPECT_FALSE(fs::exists(folder.path() / "pstore"));
}

}  // namespace
