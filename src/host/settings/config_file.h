// The config file as a file: read only from a regular file of a size a config has, and
// written back the way the game saves its own files, so that a link stays a link, the
// file keeps its mode and an interrupted write leaves the old file whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The most a config file holds: its template is under 8 KB.
constexpr uint64_t kMostConfigBytes = 1 << 20;

// The file's lines without their line ends, a UTF-8 byte order mark at its start taken
// away. A file that is not there gives no lines (exists false). False, with error set to
// one line naming the file, for what is no regular file (a FIFO, a device, a directory),
// a file larger than kMostConfigBytes or one that cannot be read.
bool ReadConfigLines(const std::string& path, std::vector<std::string>& lines, bool& exists,
                     std::string& error);

// Removes what a write of the file killed on the way left beside it (its temporary files),
// those untouched for kStaleConfigSeconds: nothing locks the file, so another copy of the
// program may be writing one just now.
constexpr int kStaleConfigSeconds = 60;
void ClearStaleConfigTemporaries(const std::string& path);

// Writes the lines as the file's new content, each ending in a newline, through the
// game's own save (see pc::SaveFileAsTheGameDoes). "" when written, else the reason.
std::string WriteConfigLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace host
