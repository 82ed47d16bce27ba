// What a match is played with: the map, the game mode, the speed and the insects. The
// menus set them and the shell keeps them in options.dat; the match only reads them.
#pragma once
#include <cstdint>

#include "platform/short_string.h"

// The longest map file name the settings hold (the player names share it).
constexpr uint8_t MapNameLength = 12;

// Game modes (GameMode).
constexpr uint8_t VsMode = 0;          // a wall splits the arena; kills send squares across
constexpr uint8_t AgoniaMode = 1;      // one open arena for both
constexpr uint8_t OnePlayerMode = 2;   // the red player alone

extern pc::ShortString<MapNameLength> MapName;   // as the map search reported it
extern uint8_t GameMode;                           // VsMode, AgoniaMode or OnePlayerMode
extern uint8_t GameSpeed;                          // ms of delay per match frame
extern int16_t InsectRate;                         // range of the hatching draw
