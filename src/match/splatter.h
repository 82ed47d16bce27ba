// Splatter: the ten particles of a death, flowing over the floor and staining the arena.
#pragma once
#include <cstdint>

// The ten particles of a death of the 10x10 box at (x, y), hit in direction d. Entries that
// no longer fit into the table are dropped.
void MakeSplatter(int16_t x, int16_t y, uint8_t d);

// Once a frame, after DrawFrame: two steps for every particle, then the end draw.
void MoveSplatter();
