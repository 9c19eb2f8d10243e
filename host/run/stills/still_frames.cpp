// The frame lines of a stills run, read and decoded once: the prefix every still follows and
// the labelled stills.
#include "run/stills/still_frames.h"

#include <exception>
#include <optional>
#include <utility>

#include "run/frame_decoder.h"

namespace host {

StillFrames read_still_frames(FrameSource& frames, const Lumenta::Pipeline& pipeline, const MetaInputs& inputs,
                              const std::function<void(const std::string&)>& on_line,
                              const std::function<void(const Frame&)>& on_frame) {
    StillFrames read;
    bool in_prefix = true;
    std::string text;
    // Malformed and unlabelled lines take an index too, so each cycle kept below is the line's
    // position in the whole input.
    for (std::size_t cycle = 0; frames.next(text); ++cycle) {
        if (on_line) {
            on_line(text);
        }
        std::optional<Frame> frame;
        try {
            frame = decode_frame(text, pipeline, inputs);
        } catch (const std::exception& error) {
            read.malformed.push_back({cycle, frames.location() + ": " + error.what()});
            // Leaves in_prefix as it was: a malformed line among the prefix lines does not end the
            // prefix.
            continue;
        }
        if (on_frame) {
            on_frame(*frame);
        }
        // Once false it stays false. Four lines without, with, without and with a truth give one
        // prefix line, one still, one unlabelled line and another still.
        in_prefix = in_prefix && !frame->truth;
        if (in_prefix) {
            read.prefix.push_back(std::move(*frame));
            read.prefix_cycles.push_back(cycle);
        } else if (frame->truth) {
            read.stills.push_back({cycle, std::move(*frame)});
        } else {
            ++read.unlabelled;
        }
    }
    return read;
}

}  // namespace host
