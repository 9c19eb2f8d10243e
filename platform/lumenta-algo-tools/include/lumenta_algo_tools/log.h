// Host log: one line object per message, handed to logger() when it is destroyed.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lumenta/log_sink.h"

// Writes one log message, the level and the text formatted from `format`, to the log sink of
// the current Lumenta::PlatformContext (per pipeline).
extern "C" void logger(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace Lumenta {

// Collects streamed text; its destructor calls logger(level, "%s", text).
class ilog : private std::ostringstream {
public:
    explicit ilog(int level) : level_(level) {}
    ~ilog() override;
    ilog(const ilog&) = delete;
    ilog& operator=(const ilog&) = delete;

    template <typename T>
    ilog& operator<<(const T& value) {
        static_cast<std::ostringstream&>(*this) << value;
        return *this;
    }
    ilog& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        manipulator(static_cast<std::ostringstream&>(*this));
        return *this;
    }

private:
    int level_;
};

// Host-side control of the current context's log sink (see Lumenta::LogSink). A line is
// printed to standard error as "[level] text" (one trailing line end of the text removed)
// when its level is at most the threshold (default 4: everything this library logs).
// Captured lines are kept for take_captured_lines() whatever the threshold.
void set_log_threshold(int threshold);
void set_log_capture(bool capture);
std::vector<LogLine> take_captured_lines();

}  // namespace Lumenta
