// A session in a window (SDL): the display shown at 4:3, the real keyboard as the PC's,
// the sound card's output on the audio device.
#pragma once
#include <memory>
#include <string>

#include "host/session/host_session.h"

namespace host {

std::unique_ptr<HostSession> MakeWindowSession(const std::string& game_dir);

}  // namespace host
