// The arena background of the selected map, built into ArenaBuffer.
#pragma once

// Floor, the frame of blocks, the middle wall in vs mode and the blocks of the map file.
void BuildArena();
