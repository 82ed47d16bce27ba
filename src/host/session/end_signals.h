// TERM, INT and HUP end the program the way the window's close button does: the handler
// only notes the signal, and the host presses close at the program's next input point, so
// that the game saves and shuts down as it always does. Signals that come together count
// as one: the same signal again within a second, or a HUP after a HUP (a closing terminal
// sends two). Any other second signal ends the process at once.
#pragma once

namespace host {

void InstallEndSignals();
// A signal came that the host has not yet acted on.
bool EndSignalPending();
// The host acts on it: later signals end the process at once.
void TakeEndSignal();

}  // namespace host
