// The options screen: game mode, both names, game speed and insect rate, shown in the
// menu panel in place of the items and driven by the menu loop.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"
#include "shell/settings.h"

// Rows of the options screen, by the top edge of the cursor frame.
constexpr int16_t GameModeRow = 58;
constexpr int16_t RedPlayerRow = 78;
constexpr int16_t BluePlayerRow = 98;
constexpr int16_t GameSpeedRow = 118;
constexpr int16_t InsectsRow = 138;
constexpr int16_t OptionsStep = 20;

// Where each name is drawn; its entry area runs from there to the panel's right edge.
constexpr int16_t RedNameX = 136;
constexpr int16_t RedNameY = 91;
constexpr int16_t BlueNameX = 133;
constexpr int16_t BlueNameY = 111;

constexpr uint8_t BarColour = 7;
constexpr uint8_t MaxNameLength = 8;
constexpr uint8_t MinNameLength = 3;

void OpenOptions();
void CloseOptions();
void NextGameMode();   // 0, 1, 2, 0 ...
// Replaces name with what is typed: 3 to 8 accepted characters, drawn at (x, y).
void EnterName(pc::ShortString<SettingsNameLength>& name, int16_t x, int16_t y);
// Left (75) and Right (77) on the game speed and insects rows.
void ChangeBar(uint8_t key);

// The pure rules behind the screen, for the loop and for tests.
bool IsNameCharacter(uint8_t key);
// Columns drawn for a value: (150 - speed) / 2 and (480 - rate) / 8. A value from the
// settings file outside the usual ranges draws no bar below 0 columns and stops at the
// panel's right edge, so a bar never leaves the panel.
int16_t SpeedBarLength(uint8_t speed);
int16_t InsectBarLength(int16_t rate);
