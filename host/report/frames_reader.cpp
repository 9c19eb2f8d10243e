// Reading what the report needs from the frame lines a run was fed.
#include "frames_reader.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/input_file.h"
#include "base/json_input.h"
#include "run/frame_source.h"

namespace host::report {

namespace {

using nlohmann::json;

// Walks a frames file once and sorts what the report needs into maps keyed by cycle, the count of
// lines read so far from 0. read_frame_lines decides by a text search which lines are worth
// parsing and hands those to read_line, which picks out controls, reconfigurations and wanted
// statistics. block_dots is a separate, later step that turns one stored statistics value into
// dots.
constexpr std::size_t values_per_block = 4;  // I, r, b, pixel count

// The frame must be a JSON object, which the caller checks, because value() throws on other types.
// Entries that are absent or of the wrong type are passed over, so a cycle missing from a map
// means nothing usable was delivered then.
void read_line(const json& frame, std::uint64_t cycle, const std::string& awb_block, bool wanted, FramesRead& read) {
    const json& in = frame.value("in", json::object());
    const auto mode = in.find(awb_block + ".ZENTA_WhiteBalance");
    if (mode != in.end() && mode->is_string()) {
        read.mode_from[cycle] = mode->get<std::string>();
    }
    for (const auto& [port, values] : {std::pair{"ZENTA_RedBalance", &read.red_balance_from},
                                       std::pair{"ZENTA_BlueBalance", &read.blue_balance_from}}) {
        const auto balance = in.find(awb_block + "." + port);
        if (balance != in.end() && balance->is_number()) {
            (*values)[cycle] = balance->get<double>();
        }
    }
    const auto reconfigure = frame.find("reconfigure");
    if (reconfigure != frame.end() && reconfigure->is_object() && !reconfigure->empty()) {
        read.reconfigured.insert(cycle);
    }
    const auto statistics = in.find(awb_block + ".stat_in");
    // The value is copied whole, so a line parsed only for its controls does not add its
    // statistics.
    if (wanted && statistics != in.end() && statistics->is_object()) {
        read.statistics[cycle] = *statistics;
    }
}

}  // namespace

// Reads the flat array in groups of four and uses the last three values. An incomplete group at
// the end is ignored, so 10 values give 2 dots, and a group with a non-number among those three is
// skipped. The argument must be a JSON object, as read_line stores it.
std::vector<BlockDot> block_dots(const json& statistics) {
    std::vector<BlockDot> dots;
    const json& blocks = statistics.value("blocks", json::array());
    if (!blocks.is_array()) {
        return dots;
    }
    for (std::size_t i = 0; i + values_per_block <= blocks.size(); i += values_per_block) {
        if (blocks[i + 1].is_number() && blocks[i + 2].is_number() && blocks[i + 3].is_number()) {
            dots.push_back({{blocks[i + 1].get<double>(), blocks[i + 2].get<double>()},
                            blocks[i + 3].get<double>(),
                            std::nullopt});
        }
    }
    return dots;
}

FramesRead read_frame_lines(const std::string& path, const std::string& awb_block,
                            const std::set<std::uint64_t>& wanted) {
    base::refuse_irregular_input(path);  // the report reads the frames whole: no stream
    const auto frames = open_frames_file(path);
    FramesRead read;
    std::string text;
    for (std::uint64_t cycle = 0; frames->next(text); ++cycle) {
        // The search may match anywhere in the line; a false match only costs a parse, as
        // read_line looks at the real keys. A newly read control whose name contains neither text
        // would be missed here. Skipped lines still advance the cycle.
        const bool is_wanted = wanted.count(cycle) != 0;
        // Control deliveries are rare: a text search passes over the other lines unparsed.
        if (!is_wanted && text.find("ZENTA_") == std::string::npos && text.find("reconfigure") == std::string::npos) {
            continue;
        }
        try {
            const json frame = parse_json(text);
            if (frame.is_object()) {
                read_line(frame, cycle, awb_block, is_wanted, read);
            }
        } catch (const std::exception& error) {
            throw std::runtime_error(frames->location() + ": " + error.what());
        }
    }
    return read;
}

}  // namespace host::report
