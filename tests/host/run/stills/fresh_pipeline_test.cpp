// Tests of a still's fresh pipeline: what its recorder holds after the still, with lines and
// without them (the tuner's way, which records only the still's own stage).
#include "run/stills/fresh_pipeline.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../../host_process.h"
#include "lumenta/well_known_types.h"
#include "run/frame_decoder.h"
#include "run/loaded_plugins.h"
#include "synthetic_stills.h"

namespace {

using host::FreshPipeline;
using host::FreshStart;
using nlohmann::json;

// A port the still's stage wrote, with the gains when it holds some.
struct Written {
    std::string port;
    std::string type;
    std::optional<std::vector<float>> gains;
    bool operator==(const Written& other) const {
        return port == other.port && type == other.type && gains == other.gains;
    }
};

class FreshPipelineTest : public ::testing::Test {
protected:
    FreshPipelineTest() {
        host_test::HostFolder folder;
        folder.write_json("pipeline.json", host_test::synthetic_pipeline());
        recipe_ = host::recipe_of(host::read_pipeline_file(folder.path() / "pipeline.json"));
        host::build_recipe(recipe_, decoding_);
        prefix_.push_back(frame(host_test::mode_line()));
    }
    ~FreshPipelineTest() override { decoding_.destroy_blocks(); }

    host::Frame frame(const json& line) { return host::decode_frame(line.dump(), decoding_); }

    // The ports written by `still` after the prefix, in a pipeline made with or without lines.
    std::vector<Written> written_by(const host::Frame& still, bool lines) {
        const FreshStart start{plugins_.registry, prefix_, store_, false, 0, lines};
        FreshPipeline fresh(start, recipe_);
        fresh.run(still);
        std::vector<Written> written;
        for (const auto& port : fresh.recorder().written()) {
            Written entry{port.port, port.type.name(), std::nullopt};
            if (port.type.name() == Lumenta::DatatypeOf<awb_gains>::value) {
                const auto& gains = *static_cast<const awb_gains*>(port.value.get());
                entry.gains = std::vector<float>{gains.r, gains.g, gains.b};
            }
            written.push_back(entry);
        }
        return written;
    }

    host::LoadedPlugins plugins_{{LUMENTA_PLUGIN_PATH}};
    Lumenta::Pipeline decoding_{plugins_.registry};
    host::PipelineRecipe recipe_;
    std::vector<host::Frame> prefix_;
    const Lumenta::PStore store_ = host::empty_store();
};

// The prefix's run publishes gains; a still that runs the block writes its own, and one that
// delivers nothing writes nothing. Either way the recorder holds exactly what the still's
// stage wrote, the same with lines as without.
TEST_F(FreshPipelineTest, TheRecorderHoldsWhatTheStillsStageWroteWithOrWithoutLines) {
    const host::Frame still = frame(host_test::synthetic_still(1, 6200.0, 4000.0, 14, "a"));
    const std::vector<Written> with_lines = written_by(still, true);
    const auto gains = std::find_if(with_lines.begin(), with_lines.end(),
                                    [](const Written& port) { return port.port == "awb.awb_gains"; });
    ASSERT_NE(gains, with_lines.end());
    ASSERT_TRUE(gains->gains.has_value());
    EXPECT_GT((*gains->gains)[0], 0.0f);
    EXPECT_EQ(written_by(still, false), with_lines);

    const host::Frame nothing = frame(json::object());
    EXPECT_TRUE(written_by(nothing, true).empty());
    EXPECT_TRUE(written_by(nothing, false).empty());
}

}  // namespace
