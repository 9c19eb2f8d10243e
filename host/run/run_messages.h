// The one path of a run's messages to the user: whole lines on standard error, beside the progress line.
#pragma once

#include <ostream>
#include <string>

#include "run/progress.h"

namespace host {

// Every message of a run goes through here, so that each erases the progress line first and
// none is appended to it.
class RunMessages {
public:
    explicit RunMessages(std::ostream& out) : out_(out) {}

    // `text` as it is, on a line of its own.
    void error(const std::string& text);
    // "warning: " and `text`.
    void warning(const std::string& text);
    void cycle_done() { progress_.cycle_done(); }

private:
    std::ostream& out_;
    Progress progress_;
};

}  // namespace host
