// The virtual PC's display as a PNG file; the names of the files
// the window writes into the game directory's capture/.
#pragma once
#include <ctime>
#include <string>

#include "platform/host.h"

namespace host {

// Writes the view's picture to path as a PNG; "" when done, else why not. A file already there
// is replaced only when it is a PNG; a symbolic link, a directory or any other kind of
// file is left as it is. The picture goes to a new file beside it first, then takes its
// name, so a failed write leaves nothing behind.
std::string WriteShot(const std::string& path, const pc::DisplayView& view);

// Removes from capture/ what shots killed while being written left there, those untouched
// for kStaleShotSeconds before now: a replay, which takes no lock on the game directory,
// may be writing a shot there just now.
constexpr int kStaleShotSeconds = 60;
int ClearStaleShots(const std::string& game_dir, std::time_t now);

// capture/korvelt-0001.<extension>, the first number not yet taken; the directory is
// made. "" when it cannot be made or every number is taken.
std::string NextCaptureFile(const std::string& game_dir, const std::string& extension);
// capture/replay-2026-12-22-143005.txt for a session started at that local time, with
// -2, -3... when one of that second exists.
std::string ReplayFile(const std::string& game_dir, std::time_t started);

}  // namespace host
