// Differential tests of the quick frame decoder against the tree decoder, on generated and mutated lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_process.h"
#include "frame_equality.h"
#include "lumenta/pipeline.h"
#include "lumenta/plugin_library.h"
#include "lumenta/registry.h"
#include "run/fast_frame_decoder.h"
#include "run/frame_decoder.h"
#include "run/light_source_locus.h"

namespace {

using nlohmann::json;

// The plug-in's blocks: an adapter feeding the AWB, as in the demo.
class DecoderPipeline {
public:
    // The plug-in is loaded before the body runs, so the two block types can be asked for by name
    // here.
    DecoderPipeline() : plugin_(LUMENTA_PLUGIN_PATH, registry_) {
        pipeline_.add_block("sensor", "SensorOutputAdapter", Lumenta::BlockConfiguration(json{{"nbr_exposures", 1}}));
        pipeline_.add_block("awb", "AWB", Lumenta::BlockConfiguration(host_test::awb_config()));
    }
    // The blocks and the factories go before the plug-in that holds their code.
    ~DecoderPipeline() {
        pipeline_.destroy_blocks();
        // Needed here because registry_ is declared before plugin_ and so destroyed after it:
        // factories still held then would point into a library that is already gone.
        registry_.clear();
    }
    const Lumenta::Pipeline& pipeline() const { return pipeline_; }

private:
    // The order of these members matters: plugin_ and pipeline_ are both constructed from
    // registry_, so it has to come first.
    Lumenta::Registry registry_;
    Lumenta::PluginLibrary plugin_;
    Lumenta::Pipeline pipeline_{registry_};
};

// Built at the first call and then shared by the tests and their threads. The initialisation of a
// function-local static is thread-safe, and callers get only a const reference.
const Lumenta::Pipeline& decoder_pipeline() {
    static DecoderPipeline instance;
    return instance.pipeline();
}

// Checks that the quick decoder gives what the tree gives, or leaves the line to the tree;
// true when it decoded the line itself.
bool agrees_with_the_tree(const std::string& line) {
    // An empty result means that the quick decoder gave up. That is not a failure here, so a
    // caller that cares has to check the returned value.
    const std::optional<host::Frame> quick = host::decode_frame_quickly(line, decoder_pipeline());
    try {
        // The tree decoder refuses a line by throwing std::invalid_argument; another kind of
        // exception passes through and fails the test.
        const host::Frame tree = host::decode_frame_from_tree(line, decoder_pipeline());
        if (quick) {
            EXPECT_EQ(lumenta_test::frame_difference(*quick, tree), "") << line;
        }
    } catch (const std::invalid_argument& error) {
        // A refused line must not have been decoded quickly either, or the host would accept input
        // that the tree rejects.
        EXPECT_FALSE(quick) << "accepted what the tree refuses (" << error.what() << "): " << line;
    }
    return quick.has_value();
}

// Builds a full frame line from its arguments alone, so equal arguments give equal text and a
// failure can be repeated.
std::string statistics_line(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    json blocks = json::array();
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // The unsigned product wraps modulo 2^32, which scatters neighbouring indices. For i = 0
        // only the seed is left: with seed 2 the block is 2, 102, 82, 1024.
        const std::uint32_t k = (i * 2654435761u) ^ seed;
        blocks.push_back(k % 2048);
        blocks.push_back(100 + k % 200);
        blocks.push_back(80 + k % 170);
        blocks.push_back(k % 3 == 0 ? 0 : 1024);
    }
    json map = json::array();
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // The remainder keeps each entry within 0 to 255, as the decoders refuse 256 in a map.
        // With seed 2, i = 7 gives 261 and so 5.
        map.push_back((i * 37 + seed) % 256);
    }
    // Fills each top-level member but "reconfigure", with integers, fractions, an exponent and
    // nested "meta", so that one line takes the decoder through many value kinds.
    return json{{"in",
                 {{"awb.stat_in", {{"blocks", blocks}, {"width", width}, {"height", height}, {"field5", 2}}},
                  {"awb.block_stat_w_map", {{"stride", width}, {"map", map}}},
                  {"awb.frame_time_in", {{"field1", 33333 * seed}, {"field2", seed}}},
                  {"sensor.sensor_raw_properties0_in",
                   {{"noise_slope", {0.4}}, {"noise_floor", {2.5}}, {"white_level", {4095}}, {"black_level", {256.0}}}},
                  {"awb.ZENTA_WhiteBalance", "auto_outdoor"}}},
                {"truth", {{"light", "D65"}, {"rgb", {0.52, 1.0, 0.71}}}},
                {"meta", {{"group", "g01"}, {"scene", seed}, {"lux", 0.1 * seed}, {"deep", {{"a", {1, -2, 3.5e-7}}}}}},
                {"sleep_ms", 0}}
        .dump();
}

TEST(FastFrameDecoder, DecodesStatisticsLinesAsTheTreeDoes) {
    // The seeds are 2, 28 and 64. Returning true matters as much as agreeing: these are the
    // ordinary lines that the quick path must handle itself.
    for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {16, 12}, {32, 32}}) {
        EXPECT_TRUE(agrees_with_the_tree(statistics_line(width, height, width + height)));
    }
    json reconfigure = host_test::awb_config();
    // One colour temperature for each of the five outdoor light sources; a list of another length
    // is refused.
    reconfigure["outdoor"]["ct"] = {5500, 6500, 3000, 4000, 3000};
    EXPECT_TRUE(agrees_with_the_tree(json{{"reconfigure", {{"awb", reconfigure}}}}.dump()));
    EXPECT_TRUE(agrees_with_the_tree("{}"));
}

TEST(FastFrameDecoder, TakesTheLastOfDuplicateNamesAsTheTreeDoes) {
    // Repeats occur at the top level, inside a port value, among the ports, and in "meta" and
    // "truth". The first "rgb" has only two numbers and would be refused alone, so the decoder may
    // judge a member only once its last value is known.
    const char* lines[] = {
        R"({"sleep_ms": 5, "sleep_ms": 1})",
        R"({"in": {"awb.stat_in": {"blocks": [1, 2, 3, 4], "width": 1, "height": 1, "blocks": [5, 6, 7, 8]}}})",
        R"({"in": {"awb.ZENTA_WhiteBalance": "hold", "awb.ZENTA_WhiteBalance": "manual"}})",
        R"({"meta": {"a": 1, "a": {"b": 2}}, "truth": {"rgb": [1, 2], "rgb": [1, 1, 1]}})",
    };
    for (const char* line : lines) {
        EXPECT_TRUE(agrees_with_the_tree(line)) << line;
    }
}

TEST(FastFrameDecoder, LeavesRefusedAndRareLinesToTheTree) {
    // Sixty levels stay below the 100 at which the host refuses a line, so this one is rare rather
    // than wrong.
    std::string deep = "1";
    for (int i = 0; i < 60; ++i) {
        deep = "[" + deep + "]";
    }
    // Some of these lines are refused by the tree as well, others are valid but left to it.
    // Several numbers sit just past a limit, such as 4294967296 for 32 bits and 256 for a byte.
    // The explicit length 25 keeps the text behind the NUL; without it the string would end after
    // 20 characters.
    const std::string lines[] = {
        "not json",
        "[1, 2]",
        R"({"in": {"awb.stat_in": {"blocks": [1, -2, 3, 4], "width": 1, "height": 1}}})",
        R"({"in": {"awb.stat_in": {"blocks": [1.0, 2, 3, 4], "width": 1, "height": 1}}})",
        R"({"in": {"awb.stat_in": {"blocks": [4294967296, 2, 3, 4], "width": 1, "height": 1}}})",
        R"({"in": {"awb.stat_in": {"blocks": [1, 2, 3, 4], "width": 1}}})",
        R"({"in": {"awb.stat_in": {"blocks": 7, "width": 1, "height": 1}}})",
        R"({"in": {"awb.block_stat_w_map": {"stride": 1, "map": [256]}}})",
        R"({"in": {"awb.block_stat_w_map": {"stride": 1, "map": [1], "blocks": [1]}}})",
        R"({"in": {"sensor.sensor_exposure0_in": {"field1": 1e39, "field2": []}}})",
        R"({"in": {"awb.frame_time_in": {"field1": 99999999999999999999, "field2": 0}}})",
        R"({"in": {"awb.nothing": 1}})",
        R"({"in": 5})",
        R"({"meta": {"name": "tab	inside"}})",
        R"({"meta": {"name": "\ud800"}})",
        R"({"meta": {"name": "\u00e9"}})",
        R"({"meta": )" + deep + "}",
        R"({"sleep_ms": 1} {"sleep_ms": 2})",
        R"({"truth": {"rgb": [0, 0, 0]}})",
        R"({"unknown": 1})",
        std::string("{\"meta\": {\"name\": \"a\0b\"}}", 25),
        "{\"meta\": {\"name\": \"\xff\"}}",
    };
    for (const std::string& line : lines) {
        EXPECT_FALSE(agrees_with_the_tree(line)) << line;
    }
}

// Each thread decodes with a parser of its own: lines decoded side by side come out whole.
TEST(FastFrameDecoder, DecodesLinesOnSeveralThreadsAtOnce) {
    // Two sizes, so that values left in a parser from the larger line would show up in the smaller
    // one.
    const std::vector<std::string> lines = {statistics_line(32, 32, 1), statistics_line(16, 12, 2)};
    // Filled before the threads start and only read by them, so it needs no lock.
    std::vector<host::Frame> expected;
    for (const std::string& line : lines) {
        expected.push_back(host::decode_frame_from_tree(line, decoder_pipeline()));
    }
    // One slot per thread. The vector keeps its size while the threads run, so each writes its own
    // element without a lock, and the checks wait until after the joins.
    std::vector<std::string> differences(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < differences.size(); ++t) {
        // The index is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([&, t] {
            // Stops at the first difference, so a later good round can't overwrite the message.
            for (int round = 0; round < 50 && differences[t].empty(); ++round) {
                const std::size_t which = (t + round) % lines.size();
                const auto frame = host::decode_frame_quickly(lines[which], decoder_pipeline());
                differences[t] = frame ? lumenta_test::frame_difference(*frame, expected[which]) : "given up";
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const std::string& difference : differences) {
        EXPECT_EQ(difference, "");
    }
}

// Single-character edits of valid lines, at random places, with characters that matter to JSON.
TEST(FastFrameDecoder, AgreesWithTheTreeOnMutatedLines) {
    const std::string valid[] = {statistics_line(2, 2, 7), R"({"sleep_ms": 3, "truth": {"rgb": [0.5, 1, 0.25]}})"};
    const std::string replacements = "{}[]\",:-+.eE0123456789 tfn\\x";
    std::uint64_t state = 42;
    // A linear congruential generator that wraps modulo 2^64. The fixed start makes each run test
    // the same edits; the shift keeps the upper 31 bits, as the low bits of such a generator
    // repeat after short periods.
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>(state >> 33);
    };
    // Counted because a quick decoder that gave up on every line would agree with the tree without
    // being tested.
    std::size_t decoded_quickly = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string line = valid[round % 2];
        // One to three edits. As 2 and 3 share no factor, both valid lines meet each number of
        // edits.
        for (int edit = 0; edit < 1 + round % 3; ++edit) {
            line[next() % line.size()] = replacements[next() % replacements.size()];
        }
        decoded_quickly += agrees_with_the_tree(line) ? 1 : 0;
    }
    EXPECT_GT(decoded_quickly, 100u);  // the edits leave many lines valid
}

}  // namespace
