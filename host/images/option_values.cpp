// Values of the image commands' options: lists of numbers and grid sizes.
#include "images/option_values.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/number_text.h"

namespace host::images {

namespace {

// Turns the text of an option's value into numbers, or throws std::invalid_argument with the
// option's name and the text it got. A value is taken whole or refused: one bad part yields no
// partial result.
constexpr unsigned max_grid_side = 4096;

}  // namespace

std::vector<double> parse_numbers(const std::string& option, const std::string& text, std::size_t count) {
    std::vector<double> numbers;
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, ',')) {
        const std::optional<double> value = finite_number_of(field);
        if (!value) {
            // An emptied list differs in size from any count above 0, so a bad field ends in the
            // same error as a wrong number of fields.
            numbers.clear();
            break;
        }
        numbers.push_back(*value);
    }
    // The last character is tested separately because getline gives no empty field after a final
    // comma: "1,2," would otherwise pass as two numbers.
    if (numbers.size() != count || text.empty() || text.back() == ',') {
        throw std::invalid_argument(option + " expects " + std::to_string(count) +
                                    " comma-separated numbers, got \"" + text + "\"");
    }
    return numbers;
}

double parse_number(const std::string& option, const std::string& text, double low, double high) {
    const std::optional<double> value = finite_number_of(text);
    // Both limits are themselves allowed.
    if (!value || *value < low || *value > high) {
        std::ostringstream message;
        message << option << " expects a number from " << low << " to " << high << ", got \"" << text << "\"";
        throw std::invalid_argument(message.str());
    }
    return *value;
}

std::pair<unsigned, unsigned> parse_grid(const std::string& option, const std::string& text) {
    // The split is at the first x, so "64x48" gives the sides 64 and 48.
    const std::size_t x = text.find('x');
    const std::string expected = option + " expects WxH, two integers from 1 to " + std::to_string(max_grid_side) +
                                 ", got \"" + text + "\"";
    if (x == std::string::npos) {
        throw std::invalid_argument(expected);
    }
    const auto side = [&](const std::string& part) {
        const std::optional<std::uint64_t> value = whole_number_of(part);
        // Compared in 64 bits before the conversion to unsigned, so a huge side is refused and
        // cannot wrap into the range.
        if (!value || *value < 1 || *value > max_grid_side) {
            throw std::invalid_argument(expected);
        }
        return unsigned(*value);
    };
    return {side(text.substr(0, x)), side(text.substr(x + 1))};
}

}  // namespace host::images
