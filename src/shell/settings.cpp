#include "shell/settings.h"

#include <cstring>

#include "platform/runtime.h"
#include "platform/textfile.h"

pc::ShortString<SettingsNameLength> RedName;
pc::ShortString<SettingsNameLength> BlueName;
HighScoreEntry HighScores[HighScoreCount];
pc::SearchRec MapSearch;

namespace {

constexpr std::string_view SettingsFileName = "options.dat";
constexpr std::string_view HighScoreFileName = "highscr.dat";
constexpr std::string_view MapPattern = "maps\\*.map";
constexpr std::string_view MapDirectory = "maps\\";
// Read-only, hidden, system, volume label, directory and archive: every entry.
constexpr uint8_t MapAttributes = pc::kAttrReadOnly | pc::kAttrHidden | pc::kAttrSystem |
                                  pc::kAttrVolume | pc::kAttrDirectory | pc::kAttrArchive;

// A search step that succeeded makes its name the selected map; a failed one leaves
// MapName as it was.
bool Reported(uint16_t error) {
    if (error != pc::kDosOk) return false;
    // strnlen stops at the size of the field, so a name that fills it without a terminator is not
    // read past its end.
    MapName = std::string_view(MapSearch.name, strnlen(MapSearch.name, sizeof MapSearch.name));
    return true;
}

bool StartMapSearch() { return Reported(pc::FindFirst(MapPattern, MapAttributes, MapSearch)); }

bool ContinueMapSearch() { return Reported(pc::FindNext(MapSearch)); }

// Whether the selected map can be read: an entry of maps\ may be a directory, or a file
// that may not be read, which the arena build could only stop at.
bool MapOpens() {
    pc::ShortString<pc::kMaxFileNameLength> file_name;
    file_name.Append(MapDirectory);
    file_name.Append(MapName);
    uint16_t handle = 0;
    if (pc::DosOpen(file_name.View(), pc::OpenMode::Read, handle) != pc::kDosOk) return false;
    pc::DosClose(handle);
    return true;
}

// The search steps of "map:": an entry no map can be read from is passed over.
bool StartMapCycle() {
    bool found = StartMapSearch();
    while (found && !MapOpens()) found = ContinueMapSearch();
    return found;
}

bool ContinueMapCycle() {
    bool found = ContinueMapSearch();
    while (found && !MapOpens()) found = ContinueMapSearch();
    return found;
}

// ReadLn drops what is left of the line after the number, so the next read begins on a new line.
int32_t ReadIntegerLine(pc::TextFile& file) {
    const int32_t value = pc::ReadInteger(file);
    pc::ReadLn(file);
    return value;
}

template <uint8_t N>
void ReadStringLine(pc::TextFile& file, pc::ShortString<N>& text) {
    pc::ReadString(file, text);
    pc::ReadLn(file);
}

void WriteStringLine(pc::TextFile& file, std::string_view text) {
    pc::WriteString(file, text);
    pc::WriteLn(file);
}

void WriteIntegerLine(pc::TextFile& file, int32_t value) {
    pc::WriteInteger(file, value);
    pc::WriteLn(file);
}

}  // namespace

void ReadSettings() {
    pc::TextFile file;
    pc::Assign(file, SettingsFileName);
    pc::Reset(file);
    pc::ShortString<SettingsNameLength> stored_name;
    ReadStringLine(file, stored_name);
    FindStoredMap(stored_name);
    // The values are kept as read, without range tests; each keeps the low bits its
    // variable holds.
    GameMode = uint8_t(ReadIntegerLine(file));
    ReadStringLine(file, RedName);
    ReadStringLine(file, BlueName);
    // A stored 300 becomes 44 here, 300 - 256.
    GameSpeed = uint8_t(ReadIntegerLine(file));
    InsectRate = int16_t(ReadIntegerLine(file));
    pc::Close(file);
}

void FindStoredMap(std::string_view stored_name) {
    bool searching = StartMapSearch();
    for (;;) {
        if (MapName == stored_name && MapOpens()) return;   // exact: case counts
        if (!searching) break;
        searching = ContinueMapSearch();
    }
    StartMapCycle();   // not among the map files: the first one
}

void ReadHighScores() {
    pc::TextFile file;
    pc::Assign(file, HighScoreFileName);
    pc::Reset(file);
    // No sorting here: the file's order becomes the table's order, and UpdateHighScores relies on
    // it being best first.
    for (HighScoreEntry& entry : HighScores) {
        ReadStringLine(file, entry.Name);
        entry.Kills = int16_t(ReadIntegerLine(file));
    }
    pc::Close(file);
}

void NextMap() {
    if (!ContinueMapCycle()) StartMapCycle();
}

void KeepReadableMap() {
    if (MapOpens()) return;
    pc::ShortString<255> line;
    line.Append("korvelt: maps\\");
    line.Append(MapName);
    line.Append(" can no longer be read; on to the next map");
    pc::Notice(line);
    NextMap();
}

void WriteSettings() {
    pc::TextFile file;
    pc::Assign(file, SettingsFileName);
    pc::Rewrite(file);
    WriteStringLine(file, MapName);
    WriteIntegerLine(file, GameMode);
    WriteStringLine(file, RedName);
    WriteStringLine(file, BlueName);
    WriteIntegerLine(file, GameSpeed);
    WriteIntegerLine(file, InsectRate);
    pc::Close(file);
}

void WriteHighScores() {
    pc::TextFile file;
    pc::Assign(file, HighScoreFileName);
    pc::Rewrite(file);
    for (const HighScoreEntry& entry : HighScores) {
        WriteStringLine(file, entry.Name);
        WriteIntegerLine(file, entry.Kills);
    }
    pc::Close(file);
}
