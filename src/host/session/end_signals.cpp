#include "host/session/end_signals.h"

#include <csignal>
#include <initializer_list>

namespace host {
namespace {

volatile std::sig_atomic_t Signalled = 0;   // set by the handler
bool Taken = false;

void OnEndSignal(int number) {
    if (Signalled != 0) {
        // The second: the default action, which ends the process.
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    Signalled = number;
}

}  // namespace

void InstallEndSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

bool EndSignalPending() { return Signalled != 0 && !Taken; }

void TakeEndSignal() { Taken = true; }

}  // namespace host
