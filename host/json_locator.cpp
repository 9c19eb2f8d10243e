// Line numbers of the values in a JSON text, for messages about what a file holds.
#include "json_locator.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace host {

namespace {

// Walks a JSON text that the parser has accepted; every step stays within the text.
class Scanner {
public:
    // Keeps a reference, so the text must outlive the scanner.
    explicit Scanner(const std::string& text) : text_(text) {}

    std::size_t position() const { return position_; }
    void move_to(std::size_t position) { position_ = position; }
    // False at the end of the text, so callers can test a character without a bounds check of
    // their own.
    bool at(char c) const { return position_ < text_.size() && text_[position_] == c; }
    // Does nothing when the character is absent, which is how the loops below pass over the comma
    // that a last element lacks.
    void skip(char c) {
        if (at(c)) {
            ++position_;
        }
    }

    void skip_space() {
        while (position_ < text_.size() && std::string(" \t\r\n").find(text_[position_]) != std::string::npos) {
            ++position_;
        }
    }

    // The decoded string that starts here.
    std::string read_string() {
        // The slice includes both quotes, making it a complete JSON text for the parser. Escapes
        // are thereby decoded, and a key written with them still compares equal to its plain name.
        const std::size_t start = position_;
        skip_string();
        return nlohmann::json::parse(text_.substr(start, position_ - start)).get<std::string>();
    }

    // Leaves the position directly behind the value. A number, true, false or null has no closing
    // mark, so it runs up to the next comma, bracket or white space.
    void skip_value() {
        if (at('"')) {
            skip_string();
        } else if (at('{') || at('[')) {
            skip_nested();
        } else {
            while (position_ < text_.size() && std::string(",]} \t\r\n").find(text_[position_]) == std::string::npos) {
                ++position_;
            }
        }
    }

private:
    void skip_string() {
        ++position_;
        while (position_ < text_.size() && text_[position_] != '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            position_ += text_[position_] == '\\' ? 2 : 1;
        }
        // Steps over the closing quote; the limit matters because the two-character step can pass
        // the end.
        position_ = std::min(position_ + 1, text_.size());
    }

    // Counts both kinds of bracket in one depth, which suffices because the parser has already
    // checked that they match. For [1,{"a":2}] the depth goes 1, 2, 1, 0, and the position ends
    // behind the last bracket.
    void skip_nested() {
        int depth = 0;
        do {
            // Strings are passed over whole, so a bracket inside one does not change the depth.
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

// Where the value of the top-level member starts (the last one of that name, as the parser
// keeps it).
std::optional<std::size_t> member_start(Scanner& scanner, const std::string& member) {
    std::optional<std::size_t> found;
    scanner.skip_space();
    if (!scanner.at('{')) {
        return found;
    }
    scanner.skip('{');
    // Each round takes one key, its value and an optional comma. The loop ends at the closing
    // brace, where no quote follows.
    for (scanner.skip_space(); scanner.at('"'); scanner.skip_space()) {
        const std::string key = scanner.read_string();
        scanner.skip_space();
        scanner.skip(':');
        scanner.skip_space();
        // The walk goes on after a match, so a later duplicate replaces the earlier position.
        if (key == member) {
            found = scanner.position();
        }
        scanner.skip_value();
        scanner.skip_space();
        scanner.skip(',');
    }
    return found;
}

// Expects the scanner at the value's first character. Gives nothing when the value is no array or
// ends before `index`; earlier elements are skipped one by one.
std::optional<std::size_t> element_start(Scanner& scanner, std::size_t index) {
    if (!scanner.at('[')) {
        return std::nullopt;
    }
    scanner.skip('[');
    for (std::size_t i = 0;; ++i) {
        scanner.skip_space();
        if (scanner.at(']')) {
            return std::nullopt;
        }
        if (i == index) {
            return scanner.position();
        }
        // The loop has no end condition of its own, so a round that moves nothing has to stop it.
        const std::size_t before = scanner.position();
        scanner.skip_value();
        scanner.skip_space();
        scanner.skip(',');
        if (scanner.position() == before) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::size_t line_of_member(const std::string& text, const std::string& member, std::optional<std::size_t> index) {
    Scanner scanner(text);
    std::optional<std::size_t> start = member_start(scanner, member);
    if (start && index) {
        // member_start has left the scanner at the end of the object, so it must go back to the
        // value before looking for an element.
        scanner.move_to(*start);
        start = element_start(scanner, *index);
    }
    if (!start) {
        return 0;
    }
    const auto begin = text.begin();
    // Newlines before the value, plus one: a value on the third line has two before it. The result
    // is therefore at least 1, which leaves 0 free for "not found".
    return 1 + static_cast<std::size_t>(std::count(begin, begin + static_cast<std::ptrdiff_t>(*start), '\n'));
}

}  // namespace host
