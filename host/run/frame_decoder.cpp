// Decoding of one frame line into what its cycle does, checked against the pipeline's ports.
#include "run/frame_decoder.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "run/fast_frame_decoder.h"
#include "run/frame_members.h"
#include "run/meta_inputs.h"

namespace host {

namespace {

using nlohmann::json;

// A frame is one line of its file, so the parser's "line 1" would only mislead; the column
// locates the fault.
json parse_frame_line(const std::string& line) {
    try {
        return parse_json(line);
    } catch (const std::invalid_argument& error) {
        std::string text = error.what();
        const std::string within_line = "at line 1, column ";
        const auto found = text.find(within_line);
        if (found != std::string::npos) {
            text.replace(found, within_line.size(), "at column ");
        }
        throw std::invalid_argument(text);
    }
}

}  // namespace

Frame decode_frame_from_tree(const std::string& line, const Lumenta::Pipeline& pipeline) {
    const json frame = parse_frame_line(line);
    if (!frame.is_object()) {
        throw std::invalid_argument("expected an object, got " + shown(frame));
    }
    Frame decoded;
    for (const auto& member : frame.items()) {
        read_frame_member(member.key(), member.value(), pipeline, decoded);
    }
    return decoded;
}

Frame decode_frame(const std::string& line, const Lumenta::Pipeline& pipeline) {
    if (std::optional<Frame> frame = decode_frame_quickly(line, pipeline)) {
        return std::move(*frame);
    }
    return decode_frame_from_tree(line, pipeline);
}

Frame decode_frame(const std::string& line, const Lumenta::Pipeline& pipeline, const MetaInputs& inputs) {
    Frame frame = decode_frame(line, pipeline);
    inputs.apply(frame);
    return frame;
}

}  // namespace host
