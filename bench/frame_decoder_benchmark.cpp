// Benchmark of decoding 32 x 32 statistics frame lines: the quick decoder against the tree decoder.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "bench_tuning.h"
#include "lumenta/datatype.h"
#include "lumenta/pipeline.h"
#include "lumenta/registry.h"
#include "lumenta/well_known_types.h"
#include "run/fast_frame_decoder.h"
#include "run/frame_decoder.h"
#include "run/meta_inputs.h"
#include "run/output_writer.h"
#include "run/port_value_codec.h"
#include "synthetic_statistics.h"

namespace bench {

namespace {

constexpr std::uint32_t decoded_lines = 100;

// A labelled still as a real set holds it: statistics, a time stamp, the truth and meta.
std::string statistics_line(std::uint32_t index) {
    const frame_timestamp stamp{static_cast<std::int64_t>(index) * 1000000, static_cast<std::int32_t>(index)};
    const block_stat statistics = synthetic_statistics(32, 32, index);
    const nlohmann::ordered_json line = {
        {"in",
         {{"awb.stat_in",
           host::encode_port_value(Lumenta::Datatype(Lumenta::DatatypeOf<block_stat>::value), &statistics)},
          {"awb.frame_time_in", host::encode_port_value(Lumenta::Datatype(Lumenta::DatatypeOf<frame_timestamp>::value),
                                                        &stamp)}}},
        {"truth", {{"light", "5138K"}, {"rgb", {0.4521, 1.0, 0.6134}}}},
        {"meta", {{"group", "g05"}, {"scene", "g05-" + std::to_string(index)}, {"lux", 436.0}, {"valid_blocks", 838}}}};
    return host::json_line_text(line);
}

struct DecoderInput {
    DecoderInput() {
        registry.register_block<algos::common::AWB>("AWB");
        pipeline.add_block("awb", "AWB", Lumenta::BlockConfiguration(awb_configuration()));
        for (std::uint32_t i = 0; i < decoded_lines; ++i) {
            lines.push_back(statistics_line(i));
        }
    }
    ~DecoderInput() { pipeline.destroy_blocks(); }

    Lumenta::Registry registry;
    Lumenta::Pipeline pipeline{registry};
    std::vector<std::string> lines;
};

const DecoderInput& decoder_input() {
    static const DecoderInput instance;
    return instance;
}

template <typename Decode>
void decode_lines(benchmark::State& state, Decode decode) {
    const DecoderInput& input = decoder_input();
    for (auto _ : state) {
        for (const std::string& line : input.lines) {
            benchmark::DoNotOptimize(decode(line, input.pipeline));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * decoded_lines);
}

// What the host does with each frame line.
void BM_DecodeFrameLines(benchmark::State& state) {
    const host::MetaInputs no_inputs;
    decode_lines(state, [&](const std::string& line, const Lumenta::Pipeline& pipeline) {
        return host::decode_frame(line, pipeline, no_inputs);
    });
}
BENCHMARK(BM_DecodeFrameLines)->Unit(benchmark::kMillisecond);

// The reference decoder through a JSON tree of the whole line, as the host decoded before.
void BM_DecodeFrameLinesFromTree(benchmark::State& state) { decode_lines(state, host::decode_frame_from_tree); }
BENCHMARK(BM_DecodeFrameLinesFromTree)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
