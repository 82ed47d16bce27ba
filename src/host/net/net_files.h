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

}  // namespace host::net
