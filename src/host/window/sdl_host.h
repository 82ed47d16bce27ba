// A session in a window (SDL): the display shown at 4:3, the real keyboard as the PC's,
// the sound card's output on the audio device.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/session/host_session.h"

namespace host {

// game_dir: where F12 and F10 write; sprite_dirs: where the game's sprites are, the
// window's icon is drawn from them.
std::unique_ptr<HostSession> MakeWindowSession(const std::string& game_dir, std::vector<std::string> sprite_dirs);

}  // namespace host
