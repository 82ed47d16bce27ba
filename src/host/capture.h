// The virtual PC's display now, as a picture, and as a PNG file; the names of the files
// the window writes into the game directory's capture/.
#pragma once
#include <ctime>
#include <string>

#include "host/png_writer.h"

namespace host {

RgbImage CaptureDisplay();
bool WriteShot(const std::string& path);

// capture/korvelt-0001.<extension>, the first number not yet taken; the directory is
// made. "" when it cannot be made or every number is taken.
std::string NextCaptureFile(const std::string& game_dir, const std::string& extension);
// capture/replay-2026-12-22-143005.txt for a session started at that local time, with
// -2, -3... when one of that second exists.
std::string ReplayFile(const std::string& game_dir, std::time_t started);

}  // namespace host
