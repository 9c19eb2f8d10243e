// SIGINT and SIGTERM during a run: the first asks the run to end after its cycle, a second ends the process.
#pragma once

namespace host {

// While an object lives, SIGINT and SIGTERM set a flag that the run looks at between cycles;
// a second such signal ends the process at once, as the signal would without a handler.
// SIGPIPE is ignored, so that a closed standard output shows as a failed write. The previous
// handlers come back when the last object ends; runs on several threads at once share the
// handlers and the flag.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal received, or 0.
    static int received();
    // The exit status for that signal by the shell's convention, 128 + its number.
    static int exit_status(int signal) { return 128 + signal; }
};

}  // namespace host
