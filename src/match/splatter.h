// Splatter: the ten particles of a death, flowing over the floor and staining the arena.
#pragma once
#include <cstdint>

// The ten particles of a death of the 10x10 box at (x, y), hit in direction d. Entries that
// no longer fit into the table are dropped.
void MakeSplatter(int16_t x, int16_t y, uint8_t d);

// Once a frame, after DrawFrame: two steps for every particle, then the end draw.
void MoveSplatter();

// MoveSplatter steps sixteen particles at a time with the processor's 512-bit instructions
// (AVX-512 F, BW and VL): set at start to SplatterVectorsAvailable(), whether the processor
// has them. A test may clear it to take the one-at-a-time pass, which gives the same table,
// arena and seed.
bool SplatterVectorsAvailable();
extern bool SplatterVectors;
