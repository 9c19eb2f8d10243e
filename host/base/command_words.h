// The words of one command line, taken from the front, and the error of wrong usage.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace host {

// Wrong usage of a command; main prints it with the usage hint and exits with status 2.
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class CommandWords {
public:
    explicit CommandWords(std::vector<std::string> words) : words_(std::move(words)) {}

    bool empty() const { return next_ == words_.size(); }
    // The next word; call only when not empty.
    std::string take() { return words_[next_++]; }
    // The word after `option`. Throws UsageError "OPTION needs a value" when there is none or
    // it is empty.
    std::string value_of(const std::string& option);
    // True when "--help" or "-h" is among all the words, taken or not.
    bool asks_for_help() const;

private:
    std::vector<std::string> words_;
    std::size_t next_ = 0;
};

}  // namespace host
