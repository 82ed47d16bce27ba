// The match's own keyboard interrupt: ten keys held at once for two players.
#pragma once
#include <cstdint>

// The flag logic of one scan-code byte (set 1: press code, release code = press + 80h).
// A byte that is none of the twenty codes of the ten keys changes nothing.
void ApplyScanCode(uint8_t code);

// Interrupt 9 while a match runs: reads port 60h, updates the key flags, then ends the
// interrupt itself, or passes it on to the saved handler once the match has ended.
void KeyboardHandler();

// MatchEnded := 0, vector 9 saved in SavedKeyboardVector and pointed at KeyboardHandler.
// Also chains an exit procedure that puts the saved handler back should the program stop
// while the match runs.
void InstallKeyboardHandler();

// MatchEnded := 1, vector 9 back to SavedKeyboardVector. Does nothing when the handler is
// not in force.
void RemoveKeyboardHandler();

// The exit procedure chained by InstallKeyboardHandler.
void KeyboardExit();
