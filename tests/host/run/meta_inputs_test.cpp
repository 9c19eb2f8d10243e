// Tests of --input-from-meta: the option's text, its ports, and the values it takes from a line's meta.
#include "run/meta_inputs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../host_process.h"
#include "lumenta/pipeline.h"
#include "run/frame_decoder.h"
#include "run/loaded_plugins.h"

namespace {

using host::InputFromMeta;
using host::MetaInputs;
using nlohmann::json;

// Both plug-ins' blocks: the lux switch (a float and a string in-port) and the AWB (int ports).
class MetaPipeline {
public:
    // The plug-ins must be loaded before blocks are added, because the pipeline finds the block
    // types through their registry.
    MetaPipeline() : plugins_({LUMENTA_PLUGIN_PATH, LUMENTA_SCENE_PLUGIN_PATH}) {
        pipeline_.add_block("lux", "LuxModeSwitch", Lumenta::BlockConfiguration());
        pipeline_.add_block("awb", "AWB", Lumenta::BlockConfiguration(host_test::awb_config()));
    }
    // The blocks are destroyed here, while the plug-ins that supplied them are still held by
    // plugins_.
    ~MetaPipeline() { pipeline_.destroy_blocks(); }
    const Lumenta::Pipeline& pipeline() const { return pipeline_; }

private:
    // Must stay declared before pipeline_, whose initialiser uses the registry. Members are
    // destroyed in reverse order, so the plug-ins also outlive the pipeline.
    host::LoadedPlugins plugins_;
    Lumenta::Pipeline pipeline_{plugins_.registry};
};

// Built on the first call and shared by the tests after that, so the plug-ins are loaded once. The
// tests only get a const reference and cannot disturb each other through it.
const Lumenta::Pipeline& meta_pipeline() {
    static MetaPipeline instance;
    return instance.pipeline();
}

// One float port and one integer port. The key "red" differs from its port's name, so the two need
// not match.
const std::vector<InputFromMeta> lux_and_balance = {{"lux.lux_in", "lux"}, {"awb.ZENTA_RedBalance", "red"}};

// Turns the line into text first, so that it passes through the decoder as a line of a frames file
// would.
host::Frame decoded(const json& line, const std::vector<InputFromMeta>& inputs = lux_and_balance) {
    return host::decode_frame(line.dump(), meta_pipeline(), MetaInputs(inputs, meta_pipeline()));
}

// Gives null when the port received nothing. The pointer leads into the frame and is valid only
// while the frame lives.
const host::FrameDelivery* delivery_to(const host::Frame& frame, const std::string& block, const std::string& port) {
    for (const auto& delivery : frame.in) {
        if (delivery.block == block && delivery.port == port) {
            return &delivery;
        }
    }
    return nullptr;
}

// T must be exactly the type the port holds, such as float for lux_in or std::int32_t for
// ZENTA_RedBalance: the stored value is cast without a check. A missing delivery fails the test
// and yields an empty T, so the remaining checks still run.
template <typename T>
T delivered(const host::Frame& frame, const std::string& block, const std::string& port) {
    const host::FrameDelivery* delivery = delivery_to(frame, block, port);
    if (delivery == nullptr) {
        ADD_FAILURE() << "nothing delivered to " << block << "." << port;
        return T{};
    }
    return *static_cast<const T*>(delivery->value.get());
}

TEST(InputFromMeta, ParsesPortAndKeyAtTheFirstEqualsSign) {
    const InputFromMeta parsed = host::parse_input_from_meta("lux.lux_in=lux");
    EXPECT_EQ(parsed.port, "lux.lux_in");
    EXPECT_EQ(parsed.key, "lux");
    EXPECT_EQ(host::parse_input_from_meta("a.b=c=d").key, "c=d");
    // In turn: no equals sign, no key, no port, a port without a dot, an empty block name, an
    // empty port name, and nothing at all.
    for (const char* refused : {"lux.lux_in", "lux.lux_in=", "=lux", "lux=lux", ".lux_in=lux", "lux.=lux", ""}) {
        EXPECT_THROW(host::parse_input_from_meta(refused), std::invalid_argument) << refused;
    }
}

TEST(MetaInputs, FillsTheInPortsALineLeavesEmptyWithMetaValuesOfTheirType) {
    // "group" is bound to no port, so it causes neither a delivery nor an error.
    const host::Frame frame = decoded({{"meta", {{"lux", 312.5}, {"red", 61}, {"group", "g1"}}}});
    ASSERT_EQ(frame.in.size(), 2u);
    EXPECT_EQ(delivered<float>(frame, "lux", "lux_in"), 312.5f);
    EXPECT_EQ(delivered<std::int32_t>(frame, "awb", "ZENTA_RedBalance"), 61);
    EXPECT_EQ(frame.meta, (json{{"lux", 312.5}, {"red", 61}, {"group", "g1"}})) << "the meta stays as it came";
}

TEST(MetaInputs, TheLinesOwnValueWinsAndOnlyMissingPortsAreFilled) {
    const host::Frame frame = decoded({{"in", {{"lux.lux_in", 7}}}, {"meta", {{"lux", 312.5}, {"red", 40}}}});
    // Two deliveries, not three: the meta's 312.5 is dropped rather than delivered after the
    // line's own 7.
    ASSERT_EQ(frame.in.size(), 2u);
    EXPECT_EQ(delivered<float>(frame, "lux", "lux_in"), 7.0f);
    EXPECT_EQ(delivered<std::int32_t>(frame, "awb", "ZENTA_RedBalance"), 40);
}

TEST(MetaInputs, ALineWithoutMetaIsLeftAsItIs) {
    const host::Frame frame = decoded({{"in", {{"lux.mode_in", "auto"}}}});
    ASSERT_EQ(frame.in.size(), 1u);
    EXPECT_EQ(delivered<std::string>(frame, "lux", "mode_in"), "auto");
    // Having no meta at all is no error, even though two ports are bound to keys; only a meta that
    // lacks a key is refused.
    EXPECT_TRUE(decoded(json::object()).in.empty());
}

TEST(MetaInputs, AMetaWithoutTheKeyOrWithAValueOfAnotherTypeIsAnErrorOfTheLine) {
    // An empty meta still counts as a meta, and a null counts as a value of the wrong type. In the
    // fifth case lux is fine, but 2.5 does not fit the integer port.
    const std::pair<json, const char*> cases[] = {
        {{{"meta", {{"red", 50}}}}, "\"meta\" has no \"lux\" for the in-port lux.lux_in"},
        {{{"meta", json::object()}}, "\"meta\" has no \"lux\""},
        {{{"meta", {{"lux", "bright"}, {"red", 50}}}}, "\"meta\" of \"lux\" for the in-port lux.lux_in: expected"},
        {{{"meta", {{"lux", nullptr}, {"red", 50}}}}, "\"meta\" of \"lux\""},
        {{{"meta", {{"lux", 5}, {"red", 2.5}}}}, "\"meta\" of \"red\" for the in-port awb.ZENTA_RedBalance"},
        // A line the quick decoder leaves to the tree ("\u" escape) gets the same treatment.
        {{{"meta", {{"red", 50}, {"note", "\u00e9"}}}}, "\"meta\" has no \"lux\""},
    };
    for (const auto& [line, error] : cases) {
        std::string text = line.dump(-1, ' ', true);
        try {
            host::decode_frame(text, meta_pipeline(), MetaInputs(lux_and_balance, meta_pipeline()));
            ADD_FAILURE() << text << " was decoded";
        } catch (const std::invalid_argument& refused) {
            EXPECT_NE(std::string(refused.what()).find(error), std::string::npos) << refused.what();
        }
    }
}

TEST(MetaInputs, RefusesPortsThePipelineLacksOrNamedTwiceNamingTheOption) {
    // An unknown block, a known block without that port, and one port bound twice, where the
    // message names the second binding.
    const std::pair<std::vector<InputFromMeta>, const char*> cases[] = {
        {{{"nobody.lux_in", "lux"}}, "--input-from-meta nobody.lux_in=lux: "},
        {{{"lux.brightness", "lux"}}, "--input-from-meta lux.brightness=lux: "},
        {{{"lux.lux_in", "lux"}, {"lux.lux_in", "lux2"}},
         "--input-from-meta lux.lux_in=lux2: the in-port is given twice"},
    };
    for (const auto& [inputs, error] : cases) {
        try {
            // The ports are resolved in the constructor, so a wrong option fails before any line
            // is decoded.
            MetaInputs resolved(inputs, meta_pipeline());
            ADD_FAILURE() << error << " was accepted";
        } catch (const std::invalid_argument& refused) {
            EXPECT_NE(std::string(refused.what()).find(error), std::string::npos) << refused.what();
        }
    }
}

}  // namespace
