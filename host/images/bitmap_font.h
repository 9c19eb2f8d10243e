// A 5 x 7 pixel bitmap font of the printable characters a title needs, to draw text into
// pictures without a font library.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "images/rendering.h"

namespace host::images {

constexpr unsigned glyph_width = 5;
constexpr unsigned glyph_height = 7;

// The width in pixels of `text` at `scale` (each glyph 5 columns, one column between glyphs).
unsigned text_width(const std::string& text, unsigned scale);

// Draws `text` with its top left at (x, y), each font pixel a `scale` x `scale` square of
// `colour`, clipped at the picture's edges. Letters, digits, space and - . , : ( ) / % ' _ + =
// have glyphs; any other character is drawn as a hollow box.
void draw_text(RgbPicture& picture, long x, long y, const std::string& text, unsigned scale,
               const std::array<std::uint8_t, 3>& colour);

}  // namespace host::images
