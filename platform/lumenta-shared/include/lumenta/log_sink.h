// Log sink of one platform context: the threshold for printing and the capture of log lines.
#pragma once

#include <string>
#include <vector>

namespace Lumenta {

struct LogLine {
    int level;
    std::string text;
};

// Per pipeline (part of a PlatformContext); the algorithm tools' logger() writes to the sink
// of the current context. A line is printed to standard error as "[level] text" when its
// level is at most the threshold (default 4: everything the plug-in logs). While capturing,
// every line is also kept, whatever the threshold, until take_captured_lines().
class LogSink {
public:
    int threshold() const { return threshold_; }
    void set_threshold(int threshold) { threshold_ = threshold; }
    bool capturing() const { return capture_; }
    void set_capture(bool capture) { capture_ = capture; }

    // One line, without its line end.
    void write(int level, std::string text);
    std::vector<LogLine> take_captured_lines();

private:
    int threshold_ = 4;
    bool capture_ = false;
    std::vector<LogLine> captured_;
};

}  // namespace Lumenta
