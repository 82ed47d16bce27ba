// The program's side of saving and restoring the running machine (see "Saving and restoring
// the running machine" in platform/machine.h): the objects that hold its own state, and the
// stretches in which a host may save and restore at each completed frame.
#pragma once
#include <cstdint>

#include "platform/state_part.h"

namespace pc {

// Room for the program's own state in every saved machine.
constexpr uint32_t kMaxProgramStateBytes = 64 * 1024;
constexpr int kMaxProgramStateParts = 32;

// The objects of the program's mutable state beside the PC's memory, saved and restored with
// it. The table is the program's and stays where it is; a later call replaces it. A table
// over the limits above is refused (false) and the previous one kept.
bool SetProgramState(const StatePart* parts, int count);

// From Begin to End, every completed frame (its input point, after the copy to video
// memory) is a point where the host may save the machine and restore one saved at such a
// point: the program promises that its code goes on from each of them the same way, with
// all it needs to know in the PC's memory and its registered state. End on every way out of
// the stretch (an exit procedure too).
void BeginSavableFrames();
void EndSavableFrames();
// The program leaves its stretch at the input point of the frame it showed last, as if it
// were still there. The host may take the machine back to an earlier frame of the stretch
// (its keys turned out other than those it was played with): then false, and the program
// goes on as from that frame's input point. True, and the stretch is over, otherwise.
bool LeaveSavableFrames();

}  // namespace pc
