// SIGINT and SIGTERM during a run: the first asks the run to end after its cycle, a second ends the process.
#include "stop_signals.h"

#include <csignal>

namespace host {

namespace {

volatile std::sig_atomic_t received_signal = 0;

struct sigaction previous_interrupt;
struct sigaction previous_terminate;
struct sigaction previous_pipe;

void on_stop_signal(int signal) {
    if (received_signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    received_signal = signal;
}

void install(int signal, void (*handler)(int), struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Neither stop signal interrupts the handler of the other, so one of them is always first.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = 0;  // no restart: a read of standard input returns, and the run can stop
    sigaction(signal, &action, &previous);
}

}  // namespace

StopSignals::StopSignals() {
    received_signal = 0;
    install(SIGINT, on_stop_signal, previous_interrupt);
    install(SIGTERM, on_stop_signal, previous_terminate);
    install(SIGPIPE, SIG_IGN, previous_pipe);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previous_interrupt, nullptr);
    sigaction(SIGTERM, &previous_terminate, nullptr);
    sigaction(SIGPIPE, &previous_pipe, nullptr);
}

int StopSignals::received() { return received_signal; }

}  // namespace host
