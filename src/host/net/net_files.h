// The game files a host sends its guest at connect, and the guest's own temporary folder
// for them, apart from its game directory.
#pragma once
#include <string>
#include <vector>

#include "host/net/net_protocol.h"
#include "host/settings/game_files.h"

namespace host::net {

// The files of the game directory a guest needs to play the host's game: the game's files
// at its top (those it writes and its data) and those of its folders (the pictures' and
// the maps', with their extension). Names that are not plain 8.3 ones are left out, as the
// game's own listing skips them.
bool CollectGameFiles(const std::string& dir, const GameFiles& game, std::vector<File>& files,
                      std::string& error);
// The same over a game directory laid over others: a name found in an earlier directory
// hides the same name (in any case) in the later ones, as the game's own lookups do.
bool CollectGameFiles(const std::vector<std::string>& dirs, const GameFiles& game, std::vector<File>& files,
                      std::string& error);

// Writes files under dir, checking every name again: one that is not a valid network file
// name is refused before anything is written.
bool WriteGameFiles(const std::string& dir, const std::vector<File>& files, std::string& error);

// A folder of its own under the system's temporary folder, removed with everything in it
// when the object goes. The folder stays locked while its guest runs, so that one left by a
// guest that was killed is known, and removed when the next guest makes its own.
class GuestDir {
public:
    GuestDir() = default;
    ~GuestDir();
    GuestDir(const GuestDir&) = delete;
    GuestDir& operator=(const GuestDir&) = delete;
    bool Make(std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int lock_fd_ = -1;
};

}  // namespace host::net
