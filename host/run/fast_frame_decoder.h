// Decoding of frame lines without a JSON tree of their large arrays, for the lines that are valid.
#pragma once

#include <optional>
#include <string>

#include "lumenta/pipeline.h"
#include "run/frame.h"

namespace host {

// The frame of `line` exactly as decode_frame_from_tree gives it, with the "blocks" of
// block statistics and the "map" of weight maps read straight into their values. Empty when
// the line is refused, or is of a rare form this reader leaves to the tree (control
// characters, "\u" escapes, nesting deeper than 50 levels, numbers beyond 64-bit integers);
// decode_frame_from_tree then says what is wrong. Safe to call from several threads.
std::optional<Frame> decode_frame_quickly(const std::string& line, const Lumenta::Pipeline& pipeline);

}  // namespace host
