// Log sink of one platform context: prints lines up to its threshold and captures them on request.
#include "lumenta/log_sink.h"

#include <cstdio>
#include <utility>

namespace Lumenta {

void LogSink::write(int level, std::string text) {
    if (level <= threshold_) {
        // One call per line, so lines of pipelines on other threads never interleave within a line.
        std::fprintf(stderr, "[%d] %s\n", level, text.c_str());
    }
    if (capture_) {
        captured_.push_back({level, std::move(text)});
    }
}

std::vector<LogLine> LogSink::take_captured_lines() { return std::exchange(captured_, {}); }

}  // namespace Lumenta
