// The SDL host: a window showing the display at 4:3, the real keyboard as the PC's,
// the sound card's output on the audio device.
#pragma once
#include <memory>
#include <string>

#include "host/session/host_session.h"

namespace host {

std::unique_ptr<HostSession> MakeSdlHost(const std::string& game_dir);

}  // namespace host
