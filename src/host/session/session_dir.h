// The directories a session's virtual PC runs on. A session runs on the game directory
// itself, one program at a time (its leftover temporaries cleared first); a replay with a
// header runs on a temporary directory holding the files it was recorded with, laid over
// the game directory, which it never writes, and with the settings it was recorded with.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/settings/game_dir.h"
#include "host/settings/game_lock.h"
#include "host/settings/host_settings.h"
#include "host/session/replay_header.h"
#include "host/session/temporary_folder.h"

namespace host {

class SessionDir {
public:
    SessionDir() = default;
    SessionDir(const SessionDir&) = delete;
    SessionDir& operator=(const SessionDir&) = delete;

    // Settles the directories for settings (whose card, XMS and clock a replay's header
    // replaces, and whose recording gets its header). Says in one line on standard error
    // when a replay's map or data differ from those it was recorded with. False with error
    // set when the session cannot start.
    bool Prepare(const GameDir& game_dir, HostSettings& settings, std::string& error);

    const std::string& writable() const { return writable_; }
    const std::vector<std::string>& read_only() const { return read_only_; }
    // The game's files, as the game directory was settled with them.
    const GameFiles& files() const { return files_; }

private:
    GameLock lock_;
    TemporaryFolder replay_dir_;   // goes with the session
    std::string writable_;
    std::vector<std::string> read_only_;
    GameFiles files_;
};

}  // namespace host
