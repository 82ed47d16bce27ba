// Mines and the shots of their bursts.
#pragma once
#include <cstdint>

#include "match/state.h"

// The timer value at which a mine bursts; a shot that touches a mine sets its timer one
// short of it, so it bursts in the next frame.
constexpr uint8_t MineBurstAge = 60;

// The player's mine at its position + 2 on each axis, timer 0.
void LayMine(PlayerId player);

// The player's mine goes and four shots (up, down, left, right) start at its position.
// Shots that no longer fit into the table are dropped.
void BurstMine(PlayerId player);

// Once a frame, blue before red: an active mine's timer grows by 1, and at MineBurstAge
// the mine bursts. The frame of laying counts as the first.
void AdvanceMineTimers();

// The frame's three passes of shot steps (StepShots of match/reference_rules.h makes them
// one at a time), ending exactly as three of those do, with one look before them at what
// each shot may meet.
void StepShotsThrice();

// Whether the shots' passes find what each shot may meet by AVX-512's masks and close the
// insect table up with its compressing moves (VBMI2): set at start to
// CompressMovesAvailable(), whether the processor has them. A test
// may turn it off to try the other path; turning it on where they are missing is an illegal
// instruction.
bool CompressMovesAvailable();
extern bool CompressMoves;
