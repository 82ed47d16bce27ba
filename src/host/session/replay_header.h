// The header of a recording: what a replay needs besides the input to play as recorded
// (the program's version, the machine: its card, XMS, heap and clock, the settings and high-score
// files as they were, and which map and data the session started with). It is written as
// comment lines at the top of the script, so any player reads the script as before.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/settings/game_files.h"
#include "host/settings/host_settings.h"
#include "platform/machine.h"

namespace host {

struct SavedFile {
    std::string name;             // as the game names it
    bool present = false;
    std::string bytes;
    uint64_t size = 0;            // its size, that of a file too large as well
    bool too_large = false;       // over kMostRecordedFileBytes: not read, not recordable
};

// The most a recording carries of one file: its line (in hex) stays well within the
// longest line a script takes.
constexpr uint64_t kMostRecordedFileBytes = 16 * 1024;

struct ReplayHeader {
    std::string version;
    Machine machine;
    std::vector<SavedFile> files;    // the files the game writes
    std::string map_name;            // the map its settings file names
    std::string map_hash;            // its hash, "-" when there is no such map
    std::string data_hash;           // of the pictures, sprites and sound
};

// The program's version as a recording names it.
const char* ProgramVersion();

// What a session over these directories (the writable one first) starts with. Only
// regular files are read; the data and the map are hashed a chunk at a time, and the
// settings files taken whole only up to kMostRecordedFileBytes.
ReplayHeader DescribeSession(const std::vector<std::string>& layers, const Machine& machine,
                             const GameFiles& files);
// One line when a file of the session is too large to record ("" when none is).
std::string TooLargeToRecord(const ReplayHeader& header);
// The header's lines, each ending in a newline.
std::string FormatReplayHeader(const ReplayHeader& header);
// The header at the top of a script's text; nullopt for a script without one. A header
// that does not parse, or that carries a file that is not one the game writes, is an error
// (false, error set) rather than played without. The file is read a line at a time (at
// most kMostLineBytes each), the text taken as it comes.
bool ParseReplayHeader(const std::string& text, const GameFiles& files, std::optional<ReplayHeader>& header,
                       std::string& error);
bool ReadReplayHeader(const std::string& path, const GameFiles& files, std::optional<ReplayHeader>& header,
                      std::string& error);

// Writes the recorded files into dir (the replay's own game directory).
bool RestoreFiles(const ReplayHeader& header, const std::string& dir, std::string& error);
// One line naming what differs between the recorded session and this one ("" when
// nothing does).
std::string Differences(const ReplayHeader& recorded, const ReplayHeader& now);

}  // namespace host
