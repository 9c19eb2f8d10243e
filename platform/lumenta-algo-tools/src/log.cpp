// Host log: formats messages and hands them to the current context's log sink.
#include "lumenta_algo_tools/log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "lumenta/platform_context.h"

namespace {

Lumenta::LogSink& sink() { return Lumenta::PlatformContext::current().log_sink(); }

std::string format_message(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        return "(log message could not be formatted)";
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

extern "C" void logger(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_message(format, args);
    va_end(args);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    sink().write(level, std::move(text));
}

namespace Lumenta {

ilog::~ilog() {
    // A destructor may not throw; a message that cannot be built is lost.
    try {
        logger(level_, "%s", str().c_str());
    } catch (...) {
    }
}

void set_log_threshold(int threshold) { sink().set_threshold(threshold); }

void set_log_capture(bool capture) { sink().set_capture(capture); }

std::vector<LogLine> take_captured_lines() { return sink().take_captured_lines(); }

}  // namespace Lumenta
