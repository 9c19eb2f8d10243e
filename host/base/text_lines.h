// Reading a file of text lines (JSON lines above all) in large chunks, one whole line at a time.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace host {

// Opens `path` for reading, an input under the one input rule (base/input_file.h, which
// refuses folders and the like in its own words). Throws std::runtime_error "REFUSAL PATH:
// the system's reason" when it cannot be opened; REFUSAL says what was wanted ("cannot open").
std::ifstream open_lines_file(const std::string& path, const std::string& refusal);

// Hands each line of `in` that holds more than blanks to `take`, with its number counted from
// 1 over all lines, without its newline. At least `padding` readable bytes follow each line's
// view in memory (a parser may read that far ahead). Throws std::runtime_error naming `name`
// when reading fails part-way.
void for_each_text_line(std::istream& in, const std::string& name, std::size_t padding,
                        const std::function<void(std::string_view line, std::size_t number)>& take);

// `text` without blanks (space, tab, carriage return, newline) at either end.
std::string_view trimmed(std::string_view text);

}  // namespace host
