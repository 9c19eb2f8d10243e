// Line numbers of the values in a JSON text, for messages about what a file holds.
#include "run/json_locator.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace host {

namespace {

// Finds the line on which a top-level member, or an element of its array, starts. The constructor
// notes the offset of each line feed and makes one scan for the starts of the top-level values; a
// look-up turns such an offset into a line by binary search. The elements of an array are scanned
// only when one of them is first asked for, and their offsets are then kept. The scan checks no
// syntax, so it relies on the text having been parsed before.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks a JSON text that the parser has accepted; every step stays within the text.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    std::size_t position() const { return position_; }
    void move_to(std::size_t position) { position_ = position; }
    bool at(char c) const { return position_ < text_.size() && text_[position_] == c; }
    void skip(char c) {
        if (at(c)) {
            ++position_;
        }
    }

    void skip_space() {
        while (position_ < text_.size() && is_space(text_[position_])) {
            ++position_;
        }
    }

    // The decoded string that starts here.
    std::string read_string() {
        const std::size_t start = position_;
        skip_string();
        return nlohmann::json::parse(text_.substr(start, position_ - start)).get<std::string>();
    }

    void skip_value() {
        if (at('"')) {
            skip_string();
        } else if (at('{') || at('[')) {
            skip_nested();
        } else {
            // A number, true, false or null has no closing sign of its own, so it ends at the
            // first space, comma or closing bracket. When the position is already on one of these,
            // nothing moves.
            while (position_ < text_.size() && !is_space(text_[position_]) && text_[position_] != ',' &&
                   text_[position_] != ']' && text_[position_] != '}') {
                ++position_;
            }
        }
    }

private:
    void skip_string() {
        ++position_;
        while (position_ < text_.size() && text_[position_] != '"') {
            position_ += text_[position_] == '\\' ? 2 : 1;
        }
        // Steps over the closing quote. The step of two above can go past the end of a text that
        // stops after a backslash, and the minimum brings the position back.
        position_ = std::min(position_ + 1, text_.size());
    }

    void skip_nested() {
        int depth = 0;
        do {
            // Strings are skipped whole, so that a bracket inside one does not change the depth.
            // The continue goes to the loop's condition, where the depth is at least 1 because the
            // value began with a bracket.
            if (at('"')) {
                skip_string();
                continue;
            }
            if (at('{') || at('[')) {
                ++depth;
            } else if (at('}') || at(']')) {
                --depth;
            }
            ++position_;
        } while (depth > 0 && position_ < text_.size());
    }

    const std::string& text_;
    std::size_t position_ = 0;
};

// Where the value of each top-level member starts (the last one of a name, as the parser keeps it).
std::map<std::string, std::size_t> member_starts(Scanner& scanner) {
    std::map<std::string, std::size_t> starts;
    scanner.skip_space();
    if (!scanner.at('{')) {
        return starts;
    }
    scanner.skip('{');
    for (scanner.skip_space(); scanner.at('"'); scanner.skip_space()) {
        const std::string key = scanner.read_string();
        scanner.skip_space();
        scanner.skip(':');
        scanner.skip_space();
        starts[key] = scanner.position();
        scanner.skip_value();
        scanner.skip_space();
        // After the last member there is no comma and this does nothing; the loop then ends
        // because the closing brace is not a quote.
        scanner.skip(',');
    }
    return starts;
}

// Where each element of the array that starts here starts; none when it is no array.
std::vector<std::size_t> element_starts_at(Scanner& scanner) {
    std::vector<std::size_t> starts;
    if (!scanner.at('[')) {
        return starts;
    }
    scanner.skip('[');
    for (;;) {
        scanner.skip_space();
        if (scanner.at(']')) {
            return starts;
        }
        const std::size_t before = scanner.position();
        starts.push_back(before);
        scanner.skip_value();
        scanner.skip_space();
        scanner.skip(',');
        // Without progress the same offset would be added for ever, as at the end of a text whose
        // array is never closed.
        if (scanner.position() == before) {
            return starts;
        }
    }
}

}  // namespace

JsonLocator::JsonLocator(const std::string& text) : text_(text) {
    for (std::size_t offset = text.find('\n'); offset != std::string::npos; offset = text.find('\n', offset + 1)) {
        line_ends_.push_back(offset);
    }
    Scanner scanner(text);
    member_starts_ = member_starts(scanner);
}

std::size_t JsonLocator::line_of_member(const std::string& member, std::optional<std::size_t> index) const {
    const auto found = member_starts_.find(member);
    if (found == member_starts_.end()) {
        return 0;
    }
    if (!index) {
        return line_at(found->second);
    }
    const std::vector<std::size_t>& elements = element_starts(member);
    return *index < elements.size() ? line_at(elements[*index]) : 0;
}

std::size_t JsonLocator::line_at(std::size_t offset) const {
    // Line ends before the offset, plus one.
    return 1 + static_cast<std::size_t>(std::lower_bound(line_ends_.begin(), line_ends_.end(), offset) -
                                        line_ends_.begin());
}

const std::vector<std::size_t>& JsonLocator::element_starts(const std::string& member) const {
    const auto cached = element_starts_.find(member);
    if (cached != element_starts_.end()) {
        return cached->second;
    }
    Scanner scanner(text_);
    scanner.move_to(member_starts_.at(member));
    return element_starts_[member] = element_starts_at(scanner);
}

}  // namespace host
