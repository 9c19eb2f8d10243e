// Values of the image commands' options: lists of numbers and grid sizes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host::images {

// `count` comma-separated finite numbers; throws std::invalid_argument naming `option`.
std::vector<double> parse_numbers(const std::string& option, const std::string& text, std::size_t count);

// One number in [low, high]; throws std::invalid_argument naming `option`.
double parse_number(const std::string& option, const std::string& text, double low, double high);

// "WxH", each from 1 to 4096; throws std::invalid_argument naming `option`.
std::pair<unsigned, unsigned> parse_grid(const std::string& option, const std::string& text);

}  // namespace host::images
