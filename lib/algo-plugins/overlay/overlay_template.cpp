// Compilation of overlay templates into item lists.
#include "overlay/overlay_template.h"

#include <regex>
#include <stdexcept>

namespace algos::common {

namespace {

// "{name}", "{name:width}", "{name:width.precision}", "{name:.precision}".
const char* const placeholder_pattern = R"(\{([^:}]+):?(\d*)?\.?(\d+)?\})";

// Replaces each backslash-n pair by a line feed; other backslashes stay.
std::string replace_newline_escapes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += '\n';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// The group's digits as an int, or `fallback` when the group is absent or empty.
int group_number(const std::ssub_match& group, int fallback) {
    return group.matched && group.length() > 0 ? std::stoi(group.str()) : fallback;
}

// Finds the first placeholder at or after `from`, the one a left-to-right regex search would
// find, in time linear in the template: the expression is tried only at opening braces,
// anchored there. From an opening brace the name runs to the next ':' or '}', and the rest of
// a placeholder cannot hold a second ':'; so when the try at one brace fails, every brace
// before that ':' or '}' fails alike and is skipped.
bool find_placeholder(const std::string& fmt, std::size_t from, const std::regex& placeholder, std::smatch& match) {
    std::size_t start = fmt.find('{', from);
    while (start != std::string::npos) {
        if (std::regex_search(fmt.cbegin() + static_cast<std::ptrdiff_t>(start), fmt.cend(), match, placeholder,
                              std::regex_constants::match_continuous)) {
            return true;
        }
        const std::size_t stop = fmt.find_first_of(":}", start + 1);
        if (stop == std::string::npos) {
            return false;
        }
        start = fmt.find('{', stop + 1);
    }
    return false;
}

void append_placeholder(const std::smatch& match, const std::function<bool()>& tonemapping_available,
                        OverlayItems& items) {
    const std::string name = match[1].str();
    const int width = group_number(match[2], 0);
    const int precision = group_number(match[3], 2);
    if (name == "exposure_info") {
        items.push_back({OverlayType::ExposureInfo, "", 0, 0});
    } else if (name == "iris_info") {
        items.push_back({OverlayType::IrisInfo, "", 0, 0});
    } else if (name == "tonemapping_info") {
        if (tonemapping_available()) {
            items.push_back({OverlayType::TonemappingInfo, "", 0, 0});
        }
    } else {
        items.push_back({OverlayType::Value, name, precision, width});
    }
}

}  // namespace

void compile_overlay_template(const std::string& fmt, const std::function<bool()>& tonemapping_available,
                              OverlayItems& items) {
    if (fmt.size() > max_template_length) {
        throw std::invalid_argument("overlay_fmt: template of " + std::to_string(fmt.size()) +
                                    " characters exceeds the limit of " + std::to_string(max_template_length));
    }
    const std::regex placeholder(placeholder_pattern, std::regex_constants::ECMAScript);
    std::size_t position = 0;
    std::smatch match;
    while (find_placeholder(fmt, position, placeholder, match)) {
        const auto start = static_cast<std::size_t>(match[0].first - fmt.cbegin());
        items.push_back({OverlayType::Text, replace_newline_escapes(fmt.substr(position, start - position)), 0, 0});
        append_placeholder(match, tonemapping_available, items);
        position = start + static_cast<std::size_t>(match.length(0));
    }
    items.push_back({OverlayType::Text, replace_newline_escapes(fmt.substr(position)), 0, 0});
}

}  // namespace algos::common
