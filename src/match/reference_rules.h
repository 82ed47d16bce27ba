// The rules of one shot step and one splatter step as the game's description gives them,
// one entry at a time. The frame's passes (StepShotsThrice, MoveSplatter) make the same
// steps faster; the tests hold them to these. Not part of the program: only the tests and the
// benchmarks link them.
#pragma once
#include <cstdint>

// Every shot one pixel on, killing players and insects in its window, setting off mines
// and ending at a block or a hit.
void StepShots();

// Moves particle i (0 for the first) one pixel when the floor lets it, staining its new
// place in ArenaBuffer; clears SplatterMoved when blocked.
void StepSplatter(uint8_t i);
