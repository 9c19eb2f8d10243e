// The words of one command line, taken from the front, and the error of wrong usage.
#include "base/command_words.h"

#include <algorithm>

namespace host {

std::string CommandWords::value_of(const std::string& option) {
    if (empty() || words_[next_].empty()) {
        throw UsageError(option + " needs a value");
    }
    return take();
}

bool CommandWords::asks_for_help() const {
    return std::any_of(words_.begin(), words_.end(),
                       [](const std::string& word) { return word == "--help" || word == "-h"; });
}

}  // namespace host
