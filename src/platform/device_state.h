// Each device's and service's state, as a part of a saved machine (platform/saved_state.cpp).
#pragma once

#include "platform/state_part.h"

namespace pc {

StatePart PicState();
StatePart DmaState();
StatePart SoundBlasterState();
StatePart KeyboardControllerState();
StatePart KeyboardBiosState();
StatePart ConsoleState();
StatePart VideoState();
StatePart InterruptFlagsState();
StatePart HeapState();

// Changes that a saved machine cannot take back: a count that grows with every change to
// extended memory's blocks or contents, and with every open, create or close of a DOS file.
uint32_t ExtendedMemoryChanges();
uint32_t DosFileChanges();

// Set by the frame copy while the host is told of the frame and at its input point.
void SetAtFrameInputPoint(bool at);
// No program state and no savable stretch (boot).
void SavedStateReset();

}  // namespace pc
