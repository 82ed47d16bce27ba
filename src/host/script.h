// Input scripts: one command a line, '#' starts a comment, blank lines are ignored.
// Parsing only; the player that runs a script against the virtual PC is in script_player.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

struct Script {
    std::vector<Command> commands;
};

// Parses a whole script. On a line that does not parse, returns false and sets error to
// "line N: <what is wrong>".
bool ParseScript(std::string_view text, Script& script, std::string& error);
// Reads and parses a script file; a missing file is an error too.
bool LoadScript(const std::string& path, Script& script, std::string& error);

// "HH:MM:SS.CC" to hundredths of a second since midnight, and back.
bool ParseTimeOfDay(std::string_view text, uint32_t& hundredths);
std::string FormatTimeOfDay(uint32_t hundredths);

constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;

}  // namespace host
