// Input scripts: one command a line, '#' starts a comment, blank lines are ignored.
// Parsing only; the player that runs a script against the virtual PC is in script_player.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings/key_remap.h"
#include "host/settings/values.h"

namespace host {

enum class CommandKind : uint8_t {
    Keys,     // press, release, tap, byte, type, break: bytes for the keyboard controller
    Close,    // the window's close button
    Frames,   // wait for N more completed ShowScreen calls
    Points,   // wait for N more input points
    Wait,     // let N milliseconds of virtual time pass
    Clock,    // set the time of day (hundredths since midnight)
    Shot,     // write the display as a PNG
};

struct Command {
    CommandKind kind = CommandKind::Keys;
    std::vector<uint8_t> bytes;   // Keys
    uint32_t count = 0;           // Frames, Points, Wait (ms), Clock (hundredths)
    std::string path;             // Shot
    int line = 0;                 // line number in the script, from 1
};

// The largest numbers a script takes: a day of waiting, ten million frames or points.
constexpr uint32_t kMostWaitMs = 24u * 60u * 60u * 1000u;
constexpr uint32_t kMostSteps = 10000000;
// A line longer than this is refused, and so is a file that goes on past kMostScriptBytes.
constexpr size_t kMostLineBytes = 64 * 1024;
constexpr uint64_t kMostScriptBytes = uint64_t(1) << 30;
// The keys the keyboard's type-ahead holds until the game reads them: a script with more
// in a row, without a wait between, is refused at the line that would lose one.
constexpr int kMostTypeAhead = 15;
// The first line of every recording the program writes.
constexpr const char* kRecordingHeader = "# KORVELT recording";

// A script file read a line at a time as it is played: memory stays the same however
// long the file is.
class ScriptFile {
public:
    ScriptFile() = default;
    ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Opens a regular file (anything else is refused before a byte is read, so nothing
    // blocks) and reads it through once, so that a bad line stops the run before it starts.
    bool Open(const std::string& path, std::string& error, const KeyRemap& keys = KeyRemap());
    // The next command; false at the end. A line that no longer parses (the file changed
    // while it played) ends the script with a line on standard error.
    bool Next(Command& command);
    // The file is a recording this program wrote.
    bool recording() const { return recording_; }

private:
    // One line without its newline; false at the end of the file or on an error (set).
    bool ReadLine(std::string& line, std::string& error);
    bool Rewind();

    FILE* file_ = nullptr;
    std::string path_;
    int number_ = 0;       // lines read
    uint64_t bytes_ = 0;   // bytes read
    bool recording_ = false;
    std::string line_;
    KeyRemap keys_;
};

struct Script {
    std::vector<Command> commands;
    // Commands after those above, read from a file as they are played.
    std::shared_ptr<ScriptFile> file;
    // A replay: its shots are not taken.
    bool replay = false;
};

// Parses a whole script. On a line that does not parse, returns false and sets error to
// "line N: <what is wrong>". press, release and tap name keys by their place, and keys
// moves them as the players' key settings do (byte and type are taken as they are).
bool ParseScript(std::string_view text, Script& script, std::string& error, const KeyRemap& keys = KeyRemap());
// Opens a script file to be read as it plays (see ScriptFile); a recording is a replay.
// A missing file, or one that is not a regular file, is an error too.
bool LoadScript(const std::string& path, Script& script, std::string& error, const KeyRemap& keys = KeyRemap());

}  // namespace host
