// SIGINT and SIGTERM during a run: the first asks the run to end after its cycle, a second ends the process.
#include "run/stop_signals.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace host {

namespace {

// Lock-free, so the handler may set it, and runs on other threads may read it.
std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Runs on several threads share one installation: the first installs, the last restores.
std::mutex installation_mutex;
int installations = 0;

struct sigaction previous_interrupt;
struct sigaction previous_terminate;
struct sigaction previous_pipe;

void on_stop_signal(int signal) {
    if (received_signal.load() != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    received_signal.store(signal);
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
    const std::lock_guard<std::mutex> lock(installation_mutex);
    if (installations++ > 0) {
        return;
    }
    received_signal.store(0);
    install(SIGINT, on_stop_signal, previous_interrupt);
    install(SIGTERM, on_stop_signal, previous_terminate);
    install(SIGPIPE, SIG_IGN, previous_pipe);
}

StopSignals::~StopSignals() {
    const std::lock_guard<std::mutex> lock(installation_mutex);
    if (--installations > 0) {
        return;
    }
    sigaction(SIGINT, &previous_interrupt, nullptr);
    sigaction(SIGTERM, &previous_terminate, nullptr);
    sigaction(SIGPIPE, &previous_pipe, nullptr);
}

int StopSignals::received() { return received_signal.load(); }

}  // namespace host
