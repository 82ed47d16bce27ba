// options.dat, highscr.dat and the search over the map files.
#pragma once
#include <cstdint>
#include <string_view>

#include "match/options.h"
#include "platform/dos_files.h"
#include "platform/short_string.h"

constexpr uint8_t SettingsNameLength = MapNameLength;   // MapName, RedName, BlueName
constexpr uint8_t HighScoreNameLength = 8;
constexpr int HighScoreCount = 3;

// The settings, alive for the whole run: the match's own (MapName, GameMode, GameSpeed,
// InsectRate, in match/options.h) and the players' names.
extern pc::ShortString<SettingsNameLength> RedName;
extern pc::ShortString<SettingsNameLength> BlueName;

struct HighScoreEntry {
    pc::ShortString<HighScoreNameLength> Name;
    int16_t Kills = 0;
};
extern HighScoreEntry HighScores[HighScoreCount];     // best first

// The directory search over "maps\*.map" that "map:" continues. MapName follows every
// name it reports and keeps the last one when a search fails.
extern pc::SearchRec MapSearch;

void ReadSettings();                               // options.dat, then FindStoredMap
void FindStoredMap(std::string_view stored_name);  // that map, or else the first one
void ReadHighScores();                             // highscr.dat
// The next map file, wrapping to the first. An entry no map can be read from (a
// directory, a FIFO, a file that may not be read) is passed over, here and in
// FindStoredMap.
void NextMap();
// Before the selected map is used: one that went away or can no longer be read since the
// search found it is named in one line on standard error, and the next one is taken.
void KeepReadableMap();
void WriteSettings();
void WriteHighScores();
