// A store that refuses writes: each refusal is an error of the block and operation that stored, and the run exits 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../host_process.h"

namespace {

using host_test::HostFolder;
using nlohmann::json;

// The block itself must survive a refused write: the run goes through both cycles and the
// destruction, and only the exit code and the error entries tell of it.
TEST(HostRunStore, RefusedStoreWriteIsAnErrorOfTheBlockAndOperation) {
    HostFolder folder;
    // A plain file takes the name of the store's folder, so no entry can be created below it.
    folder.write("store", "a file where the store's folder should be");
    folder.write_json("pipeline.json", {{"blocks", {host_test::block("awb", "AWB", host_test::awb_config())}}});
    const json stats = {{"blocks", {900, 159, 169, 64}}, {"width", 1}, {"height", 1}};
    // The first frame gives the block gains to keep for the destruction; the second sets a manual
    // balance, which is stored during the run.
    folder.write_lines("frames.jsonl",
                       {{{"in", {{"awb.stat_in", stats}, {"awb.frame_time_in", {{"field1", 1000}, {"field2", 1}}}}}},
                        {{"in", {{"awb.ZENTA_RedBalance", 70}}}}});
    const host_test::HostResult result =
        folder.run("run pipeline.json --frames frames.jsonl --pstore store --out out.jsonl");
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const std::vector<json> lines = host_test::json_lines(host_test::read_file(folder.path() / "out.jsonl"));
    // The creation, two cycles and the destruction, so index 2 is the second cycle and index 3 the
    // destruction.
    ASSERT_EQ(lines.size(), 4u);
    const struct {
        std::size_t line;
        const char* operation;
        const char* entry;
    } expected[] = {{2, "run", "entry 'wb_manual'"}, {3, "destroy", "entry 'wb_hold'"}};
    for (const auto& e : expected) {
        const json& errors = lines[e.line]["errors"];
        ASSERT_EQ(errors.size(), 1u) << lines[e.line].dump();
        EXPECT_EQ(errors[0]["block"], "awb");
        EXPECT_EQ(errors[0]["operation"], e.operation);
        EXPECT_NE(errors[0]["error"].get<std::string>().find(e.entry), std::string::npos) << errors[0].dump();
    }
    // Creation and the first cycle carry no error, as the refusals belong to the later steps that
    // store.
    EXPECT_EQ(lines[0]["errors"], json::array());
    EXPECT_EQ(lines[1]["errors"], json::array());
    // The store's level-2 line reaches the terminal at the default level.
    EXPECT_NE(result.err.find("[2] persistent store: entry 'wb_hold'"), std::string::npos) << result.err;
}

}  // namespace
