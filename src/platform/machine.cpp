// Boot and shutdown of the virtual PC.
#include "platform/machine.h"

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dma.h"
#include "platform/dos_files.h"
#include "platform/dos_services.h"
#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "platform/sound_blaster.h"
#include "platform/video.h"
#include "platform/xms.h"

namespace pc {

namespace {

void ResetAll() {
    DosFilesReset();
    MemoryReset();
    PortsReset();
    InterruptsReset();
    RuntimeReset();
    ClearEnv();
    ConsoleReset();
    VideoReset();
    RandSeed = 0;
}

}  // namespace

void Boot(const MachineConfig& config, Host* host) {
    SetHost(host);
    ResetAll();
    SetGameDirectory(config.game_dir, config.read_only_dirs);
    for (const auto& [name, value] : config.environment) SetEnv(name, value);
    HeapReset(config.heap_kb * 1024u);

    // The BIOS fills every vector first; DOS and the devices then take theirs.
    BiosInstall();
    PicInstall();
    KeyboardControllerInstall();
    DosServicesInstall();
    DmaInstall();
    SoundBlasterInstall(config.card);
    XmsInstall(config.xms_present, config.xms_kb);
    EnableInterrupts();
}

void Shutdown() {
    ResetAll();
    SetHost(nullptr);
}

}  // namespace pc
