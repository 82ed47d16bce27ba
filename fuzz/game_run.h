// The whole program on the headless host, as the binary runs it, in this process: the
// host settings and the script go to the host, the PC boots over the game directory and
// the game runs until it ends. Returns the program's exit code.
#pragma once
#include "host/settings/host_settings.h"
#include "host/session/script.h"

namespace fuzz {

int RunGameHeadless(const host::HostSettings& settings, host::Script script);

}  // namespace fuzz
