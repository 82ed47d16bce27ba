// One match from set-up to its end, and the players' movement.
#pragma once
#include <cstdint>

#include "match/state.h"

// The Esc press code the loop looks for at the keyboard controller's data port.
constexpr uint8_t EscPressCode = 0x01;

// Runs one match: installs the keyboard handler, sets up the state, builds the arena and runs
// frames until a death counter reaches 130, Esc is held or the window is closed. Returns with
// the previous keyboard handler back and the last frame still on the screen.
void PlayMatch();

// One frame of a running match, every step in its order; true when the match ends with it.
bool PlayFrame();

// One movement attempt of a player in a facing direction (FacingUp .. FacingLeft), tested
// against the last frame shown.
void MovePlayer(PlayerId player, uint8_t facing);
