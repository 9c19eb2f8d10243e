// The debug overlay's template language: items and the compilation of a template into them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace algos::common {

// Kind of one compiled item; the values are fixed.
enum class OverlayType : int {
    Text = 0,             // literal text
    Value = 1,            // a debug value, by key
    ExposureInfo = 2,     // the built-in exposure text
    IrisInfo = 3,         // the built-in iris text
    TonemappingInfo = 4,  // the tone-mapping status text
};

struct OverlayItem {
    OverlayType type;
    std::string text;  // literal text for Text, the debug key for Value, else empty
    int precision;
    int width;
};

inline bool operator==(const OverlayItem& a, const OverlayItem& b) {
    return std::tie(a.type, a.text, a.precision, a.width) == std::tie(b.type, b.text, b.precision, b.width);
}

using OverlayItems = std::vector<OverlayItem>;

// Longest template that is compiled. The regular-expression engine recurses once per character
// of a placeholder name, so the length is bounded to keep its stack use small.
constexpr std::size_t max_template_length = 1024;

// Appends the items of `fmt` to `items`: a Text item before every placeholder and one at the
// end, also when empty. At each "tonemapping_info" placeholder `tonemapping_available` is
// asked, and the item is appended only when it answers true.
// Throws std::out_of_range ("stoi") for a width or precision too large for an int, and
// std::invalid_argument for a template longer than max_template_length; `items` then keeps
// what was appended before.
void compile_overlay_template(const std::string& fmt, const std::function<bool()>& tonemapping_available,
                              OverlayItems& items);

}  // namespace algos::common
