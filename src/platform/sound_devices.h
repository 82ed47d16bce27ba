// The optional devices behind the sound: the 8237 DMA pair, the Sound Blaster DSP and the
// XMS driver. The machine calls these while it boots; each registers its own ports and
// vectors. An absent card registers nothing, so its ports read FFh.
#pragma once

#include "platform/machine.h"

namespace pc {

void DmaInstall();
void SoundBlasterInstall(const SoundCardConfig& config);
// Always puts the DOS multiplex (INT 2Fh) in place; the XMS driver answers it only when
// config.xms_present, with config.xms_kb of free extended memory.
void XmsInstall(const MachineConfig& config);

}  // namespace pc
