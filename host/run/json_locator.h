// Line numbers of the values in a JSON text, for messages about what a file holds.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Scans a JSON object text once; each look-up then takes logarithmic time, so that naming the
// line of each of many blocks stays linear in the size of the file. `text` must be JSON that
// the parser has accepted, and must outlive the locator.
class JsonLocator {
public:
    explicit JsonLocator(const std::string& text);

    // The line (from 1) on which the value of the top-level member `member` starts, or, with
    // `index`, that of the array element `index` of that value; 0 when there is no such value.
    std::size_t line_of_member(const std::string& member, std::optional<std::size_t> index = std::nullopt) const;

private:
    std::size_t line_at(std::size_t offset) const;
    const std::vector<std::size_t>& element_starts(const std::string& member) const;

    const std::string& text_;
    std::vector<std::size_t> line_ends_;              // offsets of the line ends, in order
    std::map<std::string, std::size_t> member_starts_;  // the last member of a name, as the parser keeps it
    mutable std::map<std::string, std::vector<std::size_t>> element_starts_;  // filled on first use
};

}  // namespace host
