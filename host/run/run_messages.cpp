// The one path of a run's messages to the user: whole lines on standard error, beside the progress line.
#include "run/run_messages.h"

namespace host {

void RunMessages::error(const std::string& text) {
    progress_.clear();
    out_ << text << '\n';
    out_.flush();
}

void RunMessages::warning(const std::string& text) { error("warning: " + text); }

}  // namespace host
