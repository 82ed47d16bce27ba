// Insects and their hatching squares: the hatching draw, placing squares, the insect pass
// of a frame and the removal of a killed insect.
#pragma once
#include <cstdint>

// A square search that has missed this many times goes on only when its half holds a free
// place somewhere; a half without one gets no square. MaxSquareTries bounds any search.
constexpr uint32_t SquareTries = 1000;
constexpr uint32_t MaxSquareTries = 1u << 24;

// Once a frame: with chance 1 in InsectRate, or at once when the arena holds neither
// squares nor insects, a pair of squares, one in each half.
void HatchingDraw();

// One new square in the left (x 0..159) or right (x 160..319) half, on free floor of the
// last frame shown.
void NewSquareLeft();
void NewSquareRight();

// The insect pass of one frame: random turns, kills of players, one pixel of movement.
void MoveInsects();

// Removes insect k (0 for the first); every later insect moves down one place.
void RemoveInsect(uint8_t k);
