#include "match/game_state.h"

#include "match/state.h"
#include "platform/program_state.h"
#include "sound/mixer.h"

// What changes while a match runs, beside the PC's memory and devices (which hold the screen
// buffers, the arena with its stains, the DMA buffer, the voice buffer, the random seed and
// the keyboard vector): the match with its players, the four tables, the mixer's voices and
// the mixer itself (the half of the DMA buffer it fills next). The sound's parts follow the
// host's clock too (and the voices point at this process's sounds): two machines that
// played the same frames share all but them.
//
// Left out, as nothing changes them during a match: the settings and the high scores, the
// sprites, the sound records, the sound card's settings, the driver, the XMS interface and
// the loader, the text position of the font, and the exit procedures' saved links. Left out
// as scratch that every use fills before it reads: the shots' reach tables, which each frame
// clears after use.
const pc::StatePart GameStateParts[] = {
    pc::PartOf(Match, "match"),
    pc::PartOf(Insects, "insects and squares"),
    pc::PartOf(Shots, "shots"),
    pc::PartOf(Splatter, "splatter"),
    pc::OwnPartOf(Voices, "voices"),
    pc::OwnPartOf(Mixer, "mixer"),
};
const int GameStatePartCount = int(sizeof GameStateParts / sizeof GameStateParts[0]);

void RegisterGameState() { pc::SetProgramState(GameStateParts, GameStatePartCount); }
