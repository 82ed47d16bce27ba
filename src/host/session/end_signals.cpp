#include "host/session/end_signals.h"

#include <csignal>
#include <ctime>
#include <initializer_list>

namespace host {
namespace {

// Signals that come together are one request: a terminal that closes sends the game its
// HUP twice (the shell passes its own on, and the kernel sends one as the shell goes), and
// a key held or pressed twice sends INT twice.
constexpr long kTogetherNs = 1000000000;

volatile std::sig_atomic_t Signalled = 0;   // set by the handler
struct timespec FirstAt {};                 // when it came; the handler's alone
bool Taken = false;

long NanosecondsSince(const struct timespec& then) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long seconds = long(now.tv_sec - then.tv_sec);
    if (seconds > 1) return kTogetherNs;
    return seconds * 1000000000L + (now.tv_nsec - then.tv_nsec);
}

void OnEndSignal(int number) {
    if (Signalled == 0) {
        clock_gettime(CLOCK_MONOTONIC, &FirstAt);
        Signalled = number;
        return;
    }
    if (number == Signalled && (number == SIGHUP || NanosecondsSince(FirstAt) < kTogetherNs)) return;
    // Another request: the default action, which ends the process.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

}  // namespace

void InstallEndSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    // The handlers never run inside one another.
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

bool EndSignalPending() { return Signalled != 0 && !Taken; }

void TakeEndSignal() { Taken = true; }

}  // namespace host
