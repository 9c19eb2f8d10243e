// The committed example pipelines must be exactly what the demo generates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "demo/demo.h"
#include "run/synthetic_scene.h"

namespace {

using lumenta_test::read_file;

constexpr const char* refresh_hint =
    " is out of date. Refresh the examples from the repository root with:\n"
    "  make demo && cp demo-out/demo-pipeline.json demo-out/replay-pipeline.json examples/";

struct ExampleCase {
    const char* file;
    // Takes the output folder, which ends up in paths inside the generated pipeline.
    nlohmann::ordered_json (*generate)(const std::filesystem::path&);
};

// GoogleTest finds this by argument-dependent lookup and names the file when a case fails; without
// it the struct would be printed as raw bytes.
void PrintTo(const ExampleCase& c, std::ostream* out) { *out << c.file; }

class DemoExamples : public testing::TestWithParam<ExampleCase> {};

// `make demo` runs with the output folder demo-out, relative to the repository root.
TEST_P(DemoExamples, EqualWhatTheDemoWritesForDemoOut) {
    const ExampleCase& c = GetParam();
    const std::filesystem::path path = std::filesystem::path(LUMENTA_SOURCE_DIR) / "examples" / c.file;
    // The comparison is of text, so key order, the indentation of 2 and the final newline all
    // count. Any folder other than "demo-out" would change the paths written into the pipeline.
    EXPECT_EQ(read_file(path), c.generate("demo-out").dump(2) + "\n") << "examples/" << c.file << refresh_hint;
}

INSTANTIATE_TEST_SUITE_P(Files, DemoExamples,
                         testing::Values(ExampleCase{"demo-pipeline.json", host::demo_pipeline},
                                         ExampleCase{"replay-pipeline.json", host::replay_pipeline}));

TEST(DemoPipeline, ReplayPipelineIsTheDemoPipelineWithoutItsSource) {
    nlohmann::ordered_json demo = host::demo_pipeline("out");
    ASSERT_TRUE(demo.contains("source"));
    demo.erase("source");
    // Both pipelines must be generated for the same folder, or their paths would differ.
    EXPECT_EQ(demo, host::replay_pipeline("out"));
}

TEST(DemoPipeline, SourceIsAcceptedByTheSyntheticScene) {
    EXPECT_NO_THROW(host::SyntheticScene(nlohmann::json(host::demo_pipeline("out").at("source"))));
}

TEST(DemoPipeline, RuntimeFileLiesInTheOutputFolder) {
    const nlohmann::json pipeline = host::demo_pipeline("some/dir");
    // Without this flag the test would pass on a pipeline that has no RuntimeFileWriter at all.
    bool found = false;
    for (const auto& block : pipeline.at("blocks")) {
        if (block.at("type") == "RuntimeFileWriter") {
            EXPECT_EQ(block.at("config").at("file_name"), "some/dir/runtime-config.json");
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
