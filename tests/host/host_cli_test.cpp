// End-to-end tests of the host's command line: types, usage, help, refused pipelines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_process.h"

namespace {

using host_test::awb_config;
using host_test::block;
using host_test::HostFolder;
using host_test::json_lines;
using nlohmann::json;

constexpr const char* plugin_types = "AWB\nDebugOverlayCommon\nRuntimeFileWriter\nSensorOutputAdapter\n";

TEST(HostCli, TypesListsTheRegisteredTypesInRegistrationOrder) {
    HostFolder folder;
    // Without --plugin the host must list the same types as when the common plug-in is named
    // outright. The path is in quotes because it may contain spaces.
    for (const std::string arguments : {"types", "types --plugin '" LUMENTA_PLUGIN_PATH "'"}) {
        const auto result = folder.run(arguments);
        EXPECT_EQ(result.exit_code, 0) << arguments << ": " << result.err;
        EXPECT_EQ(result.out, plugin_types) << arguments;
    }
}

TEST(HostCli, TypesListsTheSceneTypesAfterTheCommonOnesWithAllOrTwoPlugIns) {
    HostFolder folder;
    const std::string both = std::string(plugin_types) + "LuxModeSwitch\n";
    const std::string common = "--plugin '" LUMENTA_PLUGIN_PATH "'";
    const std::string scene = "--plugin '" LUMENTA_SCENE_PLUGIN_PATH "'";
    // Types are listed plug-in by plug-in in the order given on the command line, so naming the
    // scene plug-in first puts LuxModeSwitch first. --all corresponds to the common plug-in
    // followed by the scene one.
    const std::pair<std::string, std::string> cases[] = {
        {"types --all", both},
        {"types " + common + " " + scene, both},
        {"types " + scene, "LuxModeSwitch\n"},
        {"types " + scene + " " + common, "LuxModeSwitch\n" + std::string(plugin_types)},
    };
    for (const auto& [arguments, expected] : cases) {
        const auto result = folder.run(arguments);
        EXPECT_EQ(result.exit_code, 0) << arguments << ": " << result.err;
        EXPECT_EQ(result.out, expected) << arguments;
    }
}

TEST(HostCli, TypesReportsAPlugInThatCannotBeLoaded) {
    HostFolder folder;
    const auto result = folder.run("types --plugin no-such-plugin.so");
    EXPECT_EQ(result.exit_code, 1);
    // Nothing may reach standard output on failure, or a script could take a partial list for the
    // real one.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot load plug-in no-such-plugin.so"), std::string::npos) << result.err;
}

// A command line and a text that its output must contain. Other tests reuse the pair with a
// different meaning: for help the text is expected on standard output, and for build errors
// `arguments` holds the text of a pipeline file.
struct UsageCase {
    const char* arguments;
    const char* error;
};

// Every command's error reaches the one handler of the program: one line, exit status 1.
TEST(HostCli, ReportsEachCommandsErrorOnOneLineWithExitStatus1) {
    HostFolder folder;
    // "blocker" is a regular file, so the demo cannot create the folder blocker/demo and has to
    // report an error.
    folder.write("blocker", "a file, no folder\n");
    const UsageCase cases[] = {
        {"run no-such.json", "lumenta-host: no-such.json: cannot open the file\n"},
        {"tune no-such-set -o out", "lumenta-host: tune: no-such-set: no such set folder or pipeline file\n"},
        {"demo --out-dir blocker/demo", "lumenta-host: demo: "},
        {"--version --plugin no-such-plugin.so", "lumenta-host: cannot load plug-in no-such-plugin.so"},
        {"types --ports --plugin no-such-plugin.so", "lumenta-host: cannot load plug-in no-such-plugin.so"},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 1) << c.arguments;
        // The message must start with the expected text. Some cases give only the beginning,
        // because the rest, such as the loader's reason, is not fixed here.
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << c.arguments << ": " << result.err;
        // The first newline must be the last character, which means exactly one line. Empty output
        // would satisfy this line too, since both sides become npos, but the prefix check before
        // it fails in that case.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.arguments << ": " << result.err;
    }
}

TEST(HostCli, RefusesWrongUsageWithExitStatus2) {
    HostFolder folder;
    // None of the files named here exists. Wrong usage therefore has to be found before any file
    // is opened, since a missing file would end with status 1 instead of 2. "2x" shows that a
    // number must use up its whole argument, and '' that an empty value counts as none.
    const UsageCase cases[] = {
        {"", "a command is missing"},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"run", "run: the pipeline file is missing"},
        {"run p.json --frames", "--frames needs a value"},
        {"run p.json --out ''", "--out needs a value"},
        {"run p.json --bogus", "run: unknown argument \"--bogus\""},
        {"run a.json b.json", "run: unknown argument \"b.json\""},
        {"run p.json --input-from-meta lux", "--input-from-meta expects PORT=KEY with PORT as block.port"},
        {"tune set -o out --input-from-meta lux_in=lux", "--input-from-meta expects PORT=KEY"},
        {"run p.json --log-level x", "--log-level expects an integer, got \"x\""},
        {"run p.json --log-level 2x", "--log-level expects an integer, got \"2x\""},
        {"run p.json --pstore ps --temp-pstore", "--pstore and --temp-pstore exclude each other"},
        {"--version --bogus", "--version: unknown argument \"--bogus\""},
        {"types --plug x", "types: unknown argument \"--plug\""},
        {"types --all --plugin x.so", "types: --all and --plugin exclude each other"},
        {"demo --out", "demo: unknown argument \"--out\""},
        {"demo --out-dir", "--out-dir needs a value"},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 2) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << ": " << result.err;
        // The usage error belongs on standard error alone.
        EXPECT_EQ(result.out, "") << c.arguments;
    }
}

TEST(HostCli, HelpDescribesEachCommand) {
    HostFolder folder;
    // The second member is text expected on standard output here, not an error. "run p.json
    // --frames f --help" shows that help is given wherever it stands among the arguments, without
    // opening the files named before it.
    const UsageCase cases[] = {
        {"--help", "usage: lumenta-host <command>"},
        {"types --help", "usage: lumenta-host types [--plugin PATH]"},
        {"run --help", "usage: lumenta-host run PIPELINE.json"},
        {"run p.json --frames f --help", "--record FILE"},
        {"run --help", "  --strict "},
        {"run --help", "  --temp-pstore "},
        {"run --help", "  1    the pipeline could not be built, a frame line was malformed, or a block\n"},
        {"run --help", "  130  ended by SIGINT, 143 by SIGTERM\n  141  standard output was closed"},
        {"types --help", "  --ports "},
        {"--help", "lumenta-host --version"},
        {"demo --help", "usage: lumenta-host demo [--out-dir DIR]"},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 0) << c.arguments;
        EXPECT_NE(result.out.find(c.error), std::string::npos) << c.arguments << ": " << result.out;
    }
}

// The text is a std::string and not a C string because one case contains a NUL byte, at which a C
// string would end.
struct PipelineCase {
    std::string pipeline;  // the file's text
    std::string error;
};

TEST(HostCli, RefusesAMalformedPipelineFileBeforeAnyBlockIsBuilt) {
    const std::vector<PipelineCase> cases = {
        {"{\n  \"blocks\": [\n    {\"name\": \"a\",}\n  ]\n}", "pipeline.json: parse error at line 3, column 18: syntax error while parsing object key"},
        {"[]", "pipeline.json: expected an object with \"blocks\", got []"},
        {"{}", "pipeline.json: expected a member \"blocks\""},
        {"{\n  \"blocks\": [],\n  \"conections\": []\n}",
         "pipeline.json:3: the pipeline: unknown member \"conections\""},
        {"{\"blocks\":\n  {}}", "pipeline.json:2: \"blocks\": expected an array of blocks"},
        {"{\"blocks\": [\n  {\"type\": \"AWB\"}]}",
         "pipeline.json:2: blocks[0]: expected \"name\" to be a non-empty string, but it is missing"},
        {R"({"blocks": [{"name": "a", "type": 1}]})", "blocks[0]: expected \"type\" to be a non-empty string, got 1"},
        {R"({"blocks": [{"name": "a.b", "type": "AWB"}]})", "blocks[0]: block name \"a.b\" contains a dot"},
        {R"({"blocks": [{"name": "a", "type": "AWB", "cfg": {}}]})", "blocks[0]: unknown member \"cfg\""},
        {R"({"blocks": [{"name": "a", "type": "AWB", "config": 3}]})", "blocks[0]: expected \"config\" to be an object"},
        {"{\"blocks\": [\n  {\"name\": \"a\", \"type\": \"X\"},\n  {\"name\": \"a\", \"type\": \"Y\"}]}",
         "pipeline.json:3: blocks[1]: a second block named \"a\""},
        {"{\"blocks\": [\n  {\"name\": \"b\\\"]},[{\", \"type\": \"X\"},\n  {\"name\": \"a\", \"type\": \"X\"},\n"
         "  {\"name\": \"a\", \"type\": \"Y\"}]}",
         "pipeline.json:4: blocks[2]: a second block named \"a\""},
        {R"({"blocks": [{"name": "a", "type": "X"}], "connections": [["a.out"]]})",
         "connections[0]: expected [\"block.out_port\", \"block.in_port\"], got [\"a.out\"]"},
        {"{\"blocks\": [{\"name\": \"a\", \"type\": \"X\"}],\n \"connections\": [\n  [\"a.out\", \"b.in\"]]}",
         "pipeline.json:3: connections[0]: there is no block named \"b\""},
        {R"({"blocks": [{"name": "a", "type": "X"}], "connections": [["a.out", "a"]]})",
         "connections[0]: expected \"block.port\", got \"a\""},
        {R"({"plugins": "x.so", "blocks": []})", "\"plugins\": expected an array of paths"},
        {"{\"plugins\": [\"a.so\",\n  3], \"blocks\": []}", "pipeline.json:2: plugins[1]: expected a path, got 3"},
        {"{\"blocks\": [],\n \"source\": {\"type\": \"camera\"}}",
         "pipeline.json:2: \"source\": unknown type \"camera\" (expected \"synthetic\")"},
        {R"({"plugins": ["sub/nothing.so"], "blocks": []})", "cannot load plug-in sub/nothing.so"},
        {R"({"blocks": [], "source": {"type": "synthetic", "seed": 1e400}})",
         "pipeline.json: number overflow parsing '1e400'"},
        // Whatever follows a NUL byte would otherwise be ignored.
        {std::string("{\"blocks\": []}\n\0{\"plugins\": 3", 29), "pipeline.json: parse error at line 2, column 1: a NUL byte"},
    };
    HostFolder folder;
    // A readable frames file rules out missing frames as the reason for the refusal.
    folder.write("frames.jsonl", "{}\n");
    for (const auto& c : cases) {
        folder.write("pipeline.json", c.pipeline);
        const auto result = folder.run("run pipeline.json --frames frames.jsonl");
        EXPECT_EQ(result.exit_code, 1) << c.pipeline;
        // Not even a "create" line is printed, which shows that the file was refused before
        // building began.
        EXPECT_EQ(result.out, "") << c.pipeline;
        // Searched for anywhere in the output, because several cases leave out the file name and
        // line in front of the message.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.pipeline << "\n" << result.err;
    }
}

TEST(HostCli, ReportsMissingFramesOrAMissingPipelineFile) {
    HostFolder folder;
    // A pipeline with an empty list of blocks is valid, so the errors below can only come from the
    // frames or the source.
    folder.write_json("pipeline.json", {{"blocks", json::array()}});
    const auto no_source = folder.run("run pipeline.json");
    EXPECT_EQ(no_source.exit_code, 1);
    EXPECT_NE(no_source.err.find("pipeline.json: no frames to run: give --frames FILE or a \"source\" in the pipeline"),
              std::string::npos)
        << no_source.err;
    folder.write_json("synthetic.json", {{"blocks", json::array()}, {"source", {{"type", "synthetic"}, {"cycles", -1}}}});
    const auto bad_source = folder.run("run synthetic.json");
    EXPECT_EQ(bad_source.exit_code, 1);
    EXPECT_NE(bad_source.err.find("synthetic.json:3: \"source\": source.cycles"), std::string::npos) << bad_source.err;
    // Here the pipeline is fine and the frames file is missing; the next case turns this round,
    // and the message must then name the pipeline file.
    const auto no_frames = folder.run("run pipeline.json --frames missing.jsonl");
    EXPECT_EQ(no_frames.exit_code, 1);
    EXPECT_NE(no_frames.err.find("cannot open frames file missing.jsonl"), std::string::npos) << no_frames.err;
    const auto no_pipeline = folder.run("run missing.json --frames -");
    EXPECT_EQ(no_pipeline.exit_code, 1);
    EXPECT_NE(no_pipeline.err.find("missing.json: cannot open the file"), std::string::npos) << no_pipeline.err;
}

TEST(HostCli, RefusesOutputFilesThatWouldOverwriteAnInput) {
    HostFolder folder;
    folder.write_json("pipeline.json", {{"blocks", json::array()}});
    // Kept in a variable so that the file can be compared with it after each case.
    const std::string frames = "{}\n{}\n";
    folder.write("frames.jsonl", frames);
    // "./frames.jsonl" and "frames.jsonl" are spelt differently but are one file, so comparing the
    // arguments as text would not be enough; the message repeats the spelling given. In the last
    // case --out is absent, and the output lines then go to standard output, the same place that
    // "-" names for the recording.
    const UsageCase cases[] = {
        {"--out frames.jsonl", "--out frames.jsonl is the frames file"},
        {"--record ./frames.jsonl", "--record ./frames.jsonl is the frames file"},
        {"--out pipeline.json", "--out pipeline.json is the pipeline file"},
        {"--out lines.jsonl --record lines.jsonl", "--record lines.jsonl is also the --out file"},
        {"--record -", "--record - is also the --out file"},
    };
    for (const auto& c : cases) {
        const auto result = folder.run(std::string("run pipeline.json --frames frames.jsonl --pstore ps ") + c.arguments);
        EXPECT_EQ(result.exit_code, 1) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << ": " << result.err;
        // Checked after every case: the refusal has to come before an output file is opened, as
        // opening it for writing would already empty the input.
        EXPECT_EQ(host_test::read_file(folder.path() / "frames.jsonl"), frames);
        EXPECT_EQ(host_test::read_file(folder.path() / "pipeline.json"), json({{"blocks", json::array()}}).dump(2));
    }
}

// A pipeline that parses but cannot be built. `block`, `operation` and `error` are compared with
// the members of the same names in the one error that the "create" line reports.
struct BuildCase {
    json blocks;
    json connections;
    std::string block;
    std::string operation;
    std::string error;
};

TEST(HostCli, ReportsABlockOrConnectionThatCannotBeBuiltInTheCreateLine) {
    // One exposure is a configuration that the adapter accepts, so the sensor itself causes no
    // error in the cases that use it; the case with three exposures has its own block.
    const json sensor = block("sensor", "SensorOutputAdapter", {{"nbr_exposures", 1}});
    const json awb = block("awb", "AWB", awb_config());
    const auto connection = [](const char* from, const char* to) { return json::array({from, to}); };
    // A failed connection is reported under the block that receives it, even when the missing port
    // belongs to the sender: "nothing_out" is the sensor's, yet the error names awb. The cycle
    // case needs just one block whose output is led back to its own input. In the last case the
    // first connection is kept and the second refused, since an in-port takes a single feed; hence
    // the index 1.
    const std::vector<BuildCase> cases = {
        {json::array({sensor, block("x", "Nope", json::object())}), json::array(), "x", "create",
         "unknown block type 'Nope'"},
        {json::array({block("sensor", "SensorOutputAdapter", {{"nbr_exposures", 3}})}), json::array(), "sensor", "create",
         "Only supporting 1 or 2 exposures"},
        {json::array({sensor, awb}),
         json::array({connection("sensor.sensor_exposure_short_out", "awb.sensor_raw_properties")}), "awb", "connect",
         "connections[0]: cannot connect sensor.sensor_exposure_short_out -> awb.sensor_raw_properties: the out-port "
         "carries /prefix/well-known.fvf/sensor_exposure, the in-port takes "
         "/prefix/well-known.vfvfvivfvfvfvfvf/sensor_raw_properties"},
        {json::array({sensor, awb}), json::array({connection("sensor.nothing_out", "awb.sensor_raw_properties")}),
         "awb", "connect", "block 'sensor' has no out-port 'nothing_out'"},
        {json::array({sensor, awb}), json::array({connection("sensor.sensor_raw_properties_short_out", "awb.nothing")}),
         "awb", "connect", "block 'awb' has no in-port 'nothing'"},
        {json::array({awb}), json::array({connection("awb.red_balance", "awb.ZENTA_RedBalance")}), "awb", "connect",
         "the connections would form a cycle"},
        {json::array({sensor, block("sensor2", "SensorOutputAdapter", {{"nbr_exposures", 1}}), awb}),
         json::array({connection("sensor.sensor_raw_properties_short_out", "awb.sensor_raw_properties"),
                      connection("sensor2.sensor_raw_properties_short_out", "awb.sensor_raw_properties")}),
         "awb", "connect", "connections[1]: cannot connect sensor2.sensor_raw_properties_short_out -> "
                           "awb.sensor_raw_properties: the in-port is already fed by "
                           "sensor.sensor_raw_properties_short_out"},
    };
    HostFolder folder;
    // One frame is offered, so the absence of a line for it below is due to the failed build and
    // not to a lack of input.
    folder.write("frames.jsonl", "{}\n");
    for (const auto& c : cases) {
        folder.write_json("pipeline.json", {{"blocks", c.blocks}, {"connections", c.connections}});
        const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
        EXPECT_EQ(result.exit_code, 1) << c.error;
        const auto lines = json_lines(result.out);
        // Only the "create" and "destroy" lines: no frame is processed once building has failed.
        // Asserted because both lines are indexed below.
        ASSERT_EQ(lines.size(), 2u) << result.out;
        EXPECT_EQ(lines[0]["stage"], "create");
        // A single error is expected for each case; asserted so that the element read next exists.
        ASSERT_EQ(lines[0]["errors"].size(), 1u) << lines[0];
        const json& error = lines[0]["errors"][0];
        EXPECT_EQ(error["block"], c.block);
        EXPECT_EQ(error["operation"], c.operation);
        EXPECT_NE(error["error"].get<std::string>().find(c.error), std::string::npos) << error;
        // The run is still closed in the regular way, with its "destroy" line, after a failed
        // build.
        EXPECT_EQ(lines[1]["stage"], "destroy");
        // The same message also goes to standard error, so it is seen when the output lines are
        // sent to a file.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
}

TEST(HostCli, NamesTheLineOfABlockOrConnectionThatCannotBeBuilt) {
    HostFolder folder;
    folder.write("frames.jsonl", "{}\n");
    const UsageCase cases[] = {
        {"{\"blocks\": [\n  {\"name\": \"sensor\", \"type\": \"SensorOutputAdapter\", \"config\": {\"nbr_exposures\": 1}},\n"
         "  {\"name\": \"x\", \"type\": \"Nope\"}]}",
         "pipeline.json:3: block \"x\" cannot be created: unknown block type 'Nope'"},
        {"{\"blocks\": [\n  {\"name\": \"sensor\", \"type\": \"SensorOutputAdapter\", \"config\": {\"nbr_exposures\": 1}}],\n"
         " \"connections\": [\n  [\"sensor.sensor_exposure_short_out\", \"sensor.sensor_exposure0_in\"],\n"
         "  [\"sensor.nothing_out\", \"sensor.discard_short_in\"]]}",
         "pipeline.json:5: connections[1]: block 'sensor' has no out-port 'nothing_out'"},
    };
    for (const auto& c : cases) {
        // Written as raw text, because write_json would lay out the lines anew and move the
        // positions that the messages name.
        folder.write("pipeline.json", c.arguments);
        const auto result = folder.run("run pipeline.json --frames frames.jsonl --pstore ps");
        EXPECT_EQ(result.exit_code, 1) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
    }
}

TEST(HostCli, LoadsThePlugInsNamedRelativeToThePipelineFile) {
    HostFolder folder;
    std::filesystem::create_directories(folder.path() / "lib");
    // The copy has a name and place of its own, so it can only be found through the path in the
    // pipeline file.
    std::filesystem::copy_file(LUMENTA_PLUGIN_PATH, folder.path() / "lib" / "copy.so");
    std::filesystem::create_directories(folder.path() / "pipelines");
    // "../lib/copy.so" is right only as seen from the folder "pipelines". Taken from the working
    // folder, where the host is started, it would lead out of the test's folder and the load would
    // fail.
    folder.write_json("pipelines/pipeline.json",
                      {{"plugins", {"../lib/copy.so"}},
                       {"blocks", {block("sensor", "SensorOutputAdapter", {{"nbr_exposures", 1}})}}});
    folder.write("frames.jsonl", "{}\n");
    const auto result = folder.run("run pipelines/pipeline.json --frames frames.jsonl --pstore ps");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // One line for "create", one for the single frame and one for "destroy"; a failed build gives
    // only two.
    EXPECT_EQ(json_lines(result.out).size(), 3u);
}

}  // namespace
