// In-port values taken from a frame line's "meta" (--input-from-meta PORT=KEY), for every command.
#include "run/meta_inputs.h"

#include <algorithm>
#include <stdexcept>

#include "run/pipeline_file.h"
#include "run/port_value_codec.h"

namespace host {

// Feeds in-ports from the meta of frame lines. The constructor looks up each option's port in the
// pipeline and keeps its data type, so that apply() needs no pipeline and meets each port only
// once. For each frame, apply() decodes the value under the option's key and appends it to the
// deliveries of the line. A std::invalid_argument raised while an option is resolved is thrown
// again with the option's text in front.
MetaInputs::MetaInputs(const std::vector<InputFromMeta>& inputs, const Lumenta::Pipeline& pipeline) {
    for (const auto& input : inputs) {
        const std::string option = "--input-from-meta " + input.port + "=" + input.key;
        try {
            const auto [block, port] = split_port_reference(input.port);
            const Lumenta::Datatype type = pipeline.inport(block, port).get_datatype();
            if (!has_json_form(type)) {
                throw std::invalid_argument("values of data type " + type.name() + " have no JSON form");
            }
            for (const auto& earlier : inputs_) {
                if (earlier.reference == input.port) {
                    throw std::invalid_argument("the in-port is given twice");
                }
            }
            inputs_.push_back({input.port, block, port, type, input.key});
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(option + ": " + error.what());
        }
    }
}

void MetaInputs::apply(Frame& frame) const {
    if (inputs_.empty() || !frame.meta) {
        return;
    }
    for (const auto& input : inputs_) {
        const auto given = std::find_if(frame.in.begin(), frame.in.end(), [&](const FrameDelivery& delivery) {
            return delivery.block == input.block && delivery.port == input.port;
        });
        // A value given by the line itself wins. The key is then not looked up, so the meta may
        // lack it without an error.
        if (given != frame.in.end()) {
            continue;
        }
        const auto value = frame.meta->find(input.key);
        if (value == frame.meta->end()) {
            throw std::invalid_argument("\"meta\" has no \"" + input.key + "\" for the in-port " + input.reference +
                                        " (--input-from-meta)");
        }
        // The value stays null until decoding succeeds, and the delivery joins the frame only
        // after that. When an input throws, the deliveries added for earlier inputs remain in
        // `frame.in`, so the frame may be partly filled.
        FrameDelivery delivery{input.block, input.port, input.type, nullptr};
        try {
            delivery.value = decode_port_value(input.type, *value);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("\"meta\" of \"" + input.key + "\" for the in-port " + input.reference + ": " +
                                        error.what());
        }
        // The host delivers every value of a line before it runs the blocks, so the place in
        // the list does not matter.
        frame.in.push_back(std::move(delivery));
    }
}

}  // namespace host
