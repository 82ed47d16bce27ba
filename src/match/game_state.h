// The game's whole mutable state during a match, as the host saves and restores it with the
// PC (platform/program_state.h): the one list of the objects that make it up.
#pragma once

#include "platform/state_part.h"

// The objects, in the order they are saved.
extern const pc::StatePart GameStateParts[];
extern const int GameStatePartCount;

// Hands the list to the PC: from then on every saved machine holds these objects too.
void RegisterGameState();
