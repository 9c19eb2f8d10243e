// The errors of a whole run, counted per block and operation, for the summary at its end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

class ErrorSummary {
public:
    // One error of `operation` ("create", "run", ...) of `block` ("" for none) in `stage`
    // ("cycle 3", "the create stage").
    void count(const std::string& block, const std::string& operation, const std::string& error,
               const std::string& stage);
    bool empty() const { return groups_.empty(); }
    // A headline with the number of errors, then a line per block and operation, in order of
    // their first error: how many, where the first was and its text. No line end at the end.
    std::string text() const;

private:
    struct Group {
        std::string block;
        std::string operation;
        std::size_t errors;
        std::string first_stage;
        std::string first_error;
    };

    std::vector<Group> groups_;
    std::size_t total_ = 0;
};

}  // namespace host
